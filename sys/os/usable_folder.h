#pragma once

#include <string>

namespace TS50 {

// Why files cannot be read from the folder at `path` (a symbolic link to a folder counts as one); "" when
// they can. Otherwise a phrase to follow the folder's name: "is missing", "is a symbolic link to
// <target>, which is missing", "cannot be reached (<reason>)" (a folder on its way that may not be
// entered, a loop of links), "is not a folder but a named pipe" (or another kind), "cannot be read
// (<reason>)". It only looks: nothing is opened (a named pipe or a device is never waited on), nothing
// written.
std::string UnusableFolderReason(const std::string& path);

}  // namespace TS50
