/*
 * Finds the data, configuration and desktop folders from environment variables, falling back on
 * the password database and the user-dirs file, and creates folder paths. The helpers report a
 * missing source as an empty string, which each root function takes as the cue to try its next
 * source or to return empty itself. Most of the results rest on the home folder, so losing it
 * leaves only the roots set by absolute variables or paths.
 */
#include "sys/os/data_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "sys/os/regular_file.h"

namespace TS50 {

namespace {

// A user-dirs file is a few lines: past this much, the rest is not read.
constexpr size_t kMaxConfigurationBytes = size_t(1) << 20;

// Unset, empty and relative values all come back as "", so callers need one test only.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The size check keeps the root itself: "/home/u//" gives "/home/u", but "//" gives "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string FolderUnderHome(const char* relative) {
  const std::string home = GetHomeFolder();
  return home.empty() ? std::string() : WithoutTrailingSlashes(home) + "/" + relative;
}

// The text of a small configuration file, its first kMaxConfigurationBytes at most; "" when it is
// missing or cannot be read, or is no regular file (a named pipe would hold the start up).
std::string ReadConfigurationFile(const std::string& fileName) {
  const int descriptor = OpenRegularFile(fileName.c_str(), O_RDONLY, 0, nullptr);
  if (descriptor < 0) return std::string();
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while (text.size() < kMaxConfigurationBytes && (got = read(descriptor, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, size_t(got));
  }
  close(descriptor);
  return text;
}

// The value of XDG_DESKTOP_DIR in a user-dirs file: a quoted "$HOME/..." or
// absolute path, with backslash escapes; "" when absent or in another form.
std::string ReadUserDirsDesktop(const std::string& fileName, const std::string& home) {
  std::istringstream file(ReadConfigurationFile(fileName));
  std::string line;
  std::string found;
  // Reads on to the end of the file, because a later usable assignment replaces an earlier one.
  while (std::getline(file, line)) {
    const std::string prefix = "XDG_DESKTOP_DIR=\"";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value;
    bool closed = false;
    for (size_t at = start + prefix.size(); at < line.size(); ++at) {
      // An escaped quote joins the value here instead of closing it.
      if (line[at] == '\\' && at + 1 < line.size()) {
        value += line[++at];
      } else if (line[at] == '"') {
        closed = true;
        break;
      } else {
        value += line[at];
      }
    }
    if (!closed) continue;
    // Requiring '/' or the end after $HOME keeps "$HOMEWORK/x" from matching. With home "/home/u",
    // "$HOME/Desk" gives "/home/u/Desk".
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/') && !home.empty()) {
      found = WithoutTrailingSlashes(home) + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    }
  }
  return WithoutTrailingSlashes(found);
}

}  // namespace

std::string GetHomeFolder() {
  const std::string home = AbsoluteVariable("HOME");
  if (!home.empty()) return home;
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The entry's strings lie in scratch, so pw_dir is copied into the returned string before
  // scratch goes. An entry too large for scratch makes the call fail, which ends in "".
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return std::string();
}

std::string GetUserDataRoot() {
  const std::string root = AbsoluteVariable("XDG_DATA_HOME");
  return root.empty() ? FolderUnderHome(".local/share") : WithoutTrailingSlashes(root);
}

std::string GetCommonDataRoot() {
  const std::string root = AbsoluteVariable(kCommonDataHomeVariable);
  if (!root.empty()) return WithoutTrailingSlashes(root);
  const std::string userRoot = GetUserDataRoot();
  return userRoot.empty() ? std::string() : userRoot + "/all-users";
}

std::string GetDesktopRoot() {
  const std::string overridden = AbsoluteVariable(kDesktopDirVariable);
  if (!overridden.empty()) return WithoutTrailingSlashes(overridden);
  const std::string home = GetHomeFolder();
  std::string configRoot = AbsoluteVariable("XDG_CONFIG_HOME");
  if (configRoot.empty()) configRoot = FolderUnderHome(".config");
  if (!configRoot.empty()) {
    const std::string desktop = ReadUserDirsDesktop(WithoutTrailingSlashes(configRoot) + "/user-dirs.dirs", home);
    if (!desktop.empty()) return desktop;
  }
  return FolderUnderHome("Desktop");
}

bool CreateFolderPath(const std::string& path, int* error) {
  int reason = ENOENT;
  if (!path.empty()) {
    reason = 0;
    // The search starts at 1 to pass over a leading '/'. For "/a/b" the prefixes are "/a", then
    // the whole path, when no further slash is found.
    for (size_t slash = path.find('/', 1); reason == 0; slash = path.find('/', slash + 1)) {
      const std::string prefix = path.substr(0, slash);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) reason = errno;
      // Must leave before the loop's step: npos + 1 wraps to 0 and would start the walk again.
      if (slash == std::string::npos) break;
    }
  }
  struct stat info {};
  // EEXIST was accepted above for whatever has the name, so this tells a folder, or a link to one,
  // from a plain file.
  if (reason == 0 && (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) reason = ENOTDIR;
  if (error != nullptr) *error = reason;
  return reason == 0;
}

}  // namespace TS50
