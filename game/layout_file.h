// Layout files: XML lists of named items with positions and opacities, which scripts turn into items
// one record at a time. The root element "layout" holds "items"; each child element of "items" is one
// item (its tag is not read) with the attributes "name", "x", "y" (integers, 0 when missing or
// malformed) and "opacity" (percent; 100 when missing or empty). A comment or text before the first
// item ends the list there.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

struct LayoutItem {
  TString name;
  int x = 0;
  int y = 0;
  // 0 .. 255 for 0 .. 100 %, the fraction dropped; percentages outside 0 .. 100 are not clamped.
  int opacity = 255;
};

// The items of the file (a virtual file name) in document order. A missing or unreadable file, or one
// without "layout" and "items", gives none, logged with its name.
std::vector<LayoutItem> ReadLayoutFile(const TString& fileName);
// The same from the file's bytes.
std::vector<LayoutItem> ReadLayoutText(const char* bytes, size_t count, const TString& nameForLog);

}  // namespace TS50
