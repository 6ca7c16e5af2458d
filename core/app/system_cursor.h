// The built-in system cursor picture: a 32 x 32 indexed-colour, interlaced PNG made at build time.
#pragma once

namespace TS50 {

inline constexpr char kSystemCursorName[] = "__systemcursor__.png";

// The picture's bytes, from the build's generated source.
extern const unsigned char kSystemCursorPng[];
extern const unsigned kSystemCursorPngSize;

// Unless a file of that name exists, registers the built-in picture as a memory file under
// kSystemCursorName.
void EnsureSystemCursorImage();

}  // namespace TS50
