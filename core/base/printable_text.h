#pragma once

#include "core/base/string.h"

namespace TS50 {

// A name read from a file, made fit for a log line: control bytes, DEL and bytes that are no part of a
// whole UTF-8 sequence become "\xNN" (a backslash becomes "\\"), so that what a damaged or hostile file
// holds cannot break the log's lines or the terminal. Whole UTF-8 sequences are kept as they are, but for
// the C1 controls (U+0080 to U+009F), whose two bytes become "\xC2\xNN".
TString PrintableText(const TString& text);

}  // namespace TS50
