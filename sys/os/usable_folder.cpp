#include "sys/os/usable_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/os/regular_file.h"

namespace TS50 {
namespace {

// Where the link at `path` leads, as it is written; "" when it cannot be read.
std::string LinkTarget(const std::string& path) {
  std::vector<char> target(4096);
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  return length > 0 && size_t(length) < target.size() ? std::string(target.data(), size_t(length)) : std::string();
}

}  // namespace

std::string UnusableFolderReason(const std::string& path) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return "is missing";
    return std::string("cannot be reached (") + std::strerror(errno) + ")";
  }
  struct stat folder {};
  if (stat(path.c_str(), &folder) != 0) {
    // The renamed or moved folder a link was made for: the link's target says which one.
    if (errno == ENOENT && S_ISLNK(entry.st_mode)) {
      const std::string target = LinkTarget(path);
      if (!target.empty()) return "is a symbolic link to " + target + ", which is missing";
    }
    return std::string("cannot be reached (") + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(folder.st_mode)) return std::string("is not a folder but ") + FileKindName(folder.st_mode);
  // Its files are listed and opened: the folder must be readable and searchable.
  if (access(path.c_str(), R_OK | X_OK) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
  return std::string();
}

}  // namespace TS50
