#pragma once

#include <cstddef>
#include <string>

#include "core/base/string.h"

namespace TS50 {

// Files larger than this are refused by whole-file readers unless they ask for another bound.
inline constexpr size_t kMaxWholeFileBytes = size_t(256) << 20;

// Reads a whole file through the file layer (any virtual name). False, with
// bytes emptied, when the file cannot be opened, cannot be read completely or
// is larger than maxBytes (the last two are logged). A disk file that is there
// but cannot be opened (a folder, a named pipe, no permission) is logged with
// the reason. When `unreadable` is given, nothing is logged: the reason of any
// of these is put there for the caller to tell ("" for a missing file).
bool ReadWholeFile(const TString& name, std::string* bytes, size_t maxBytes, TString* unreadable = nullptr);

// Why the disk file a name leads to is there but cannot be read ("Is a
// directory", "Permission denied", "Not a regular file but a named pipe"); ""
// when it reads, is missing, or the name leads to no disk file.
TString DescribeUnreadableFile(const TString& name);

}  // namespace TS50
