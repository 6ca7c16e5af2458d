// The built-in vector font "Quenmark Sans", converted from a free TrueType font when the SDK is built
// (tools/make_builtin_font.cpp); text falls back on it when no font file can be read.
#pragma once

namespace TS50 {

extern const unsigned char kBuiltinFontMvec[];
extern const unsigned kBuiltinFontMvecSize;

}  // namespace TS50
