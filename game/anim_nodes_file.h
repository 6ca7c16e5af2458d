// The frame list of an animation file read as a lookup for scripts: each frame's image name, without its
// first "inv_" and then its first ".png", gives the frame's 0-based position. The root element "sequence"
// holds "framelist"; each child element of the list is one frame (its tag is not read), named by its
// attribute "name". A comment or text before the first frame ends the list there.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

struct AnimNode {
  TString key;
  int position = 0;
};

// The frames in document order (a name that occurs twice comes twice). None, logged with the name, for
// a missing or unreadable file or one without "sequence" and "framelist".
std::optional<std::vector<AnimNode>> ReadAnimNodesFile(const TString& fileName);
// The same from the file's bytes.
std::optional<std::vector<AnimNode>> ReadAnimNodesText(const char* bytes, size_t count, const TString& nameForLog);

}  // namespace TS50
