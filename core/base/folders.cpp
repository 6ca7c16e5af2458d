/*
 * Finds the desktop and game data folders and lists the entries of a folder. A root from the
 * system layer is created and made absolute, the publisher and game names are appended, and
 * CopyOut hands the result to the caller's buffer or reports the size needed. GetAppDataFolderPath
 * joins the same names but touches no disk. TDirectoryIterator is separate: Open takes a sorted
 * snapshot, and Next walks it by index, so later changes on disk do not show.
 */
#include "core/base/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/settings.h"
#include "core/base/wide_string.h"
#include "sys/os/data_folders.h"

namespace TS50 {

namespace {

constexpr char kDefaultPublisher[] = "Quenmark";

std::string WithSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The root made a full path ending in '/', or "" when it is unavailable.
std::string PrepareRoot(const std::string& root) {
  if (root.empty() || !CreateFolderPath(root)) return std::string();
  std::string full = GetFullPath(root.c_str()).CStr();
  if (!full.empty() && full.back() != '/') full += '/';
  return full;
}

// The terminator is counted: "/a/b/" has 5 characters and needs 6 bytes, so a size of 4 returns 6
// and leaves "". With size 0 the buffer is not touched.
int CopyOut(const std::string& path, char* buffer, int size) {
  const int needed = int(path.size()) + 1;
  if (size < needed) {
    if (size > 0) buffer[0] = 0;
    return needed;
  }
  std::memcpy(buffer, path.c_str(), size_t(needed));
  return 0;
}

// The publisher folder below a root ending in '/'.
std::string PublisherFolder(const std::string& root) {
  TString publisherSetting;
  const std::string publisher = LookupSetting("publisher", &publisherSetting)
                                    ? WithSlashes(publisherSetting.CStr())
                                    : std::string(kDefaultPublisher);
  // An empty publisher returns the root itself, which already ends in '/', so no second slash is
  // added.
  return publisher.empty() ? root : root + publisher + "/";
}

}  // namespace

TString DataFolderNameProblem(const TString& name) {
  if (name.IsEmpty()) return "be empty";
  if (name == "." || name == "..") return "be \".\" or \"..\"";
  for (const char* byte = name.CStr(); *byte != '\0'; ++byte) {
    const unsigned char c = static_cast<unsigned char>(*byte);
    if (c == '/') return "hold \"/\"";
    if (c == '\\') return "hold \"\\\"";
    if (c < 0x20 || c == 0x7f) return "hold a control character";
    // The C1 controls, U+0080 to U+009F, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    const unsigned char next = static_cast<unsigned char>(byte[1]);
    // Reading byte[1] stays inside the string: after the last character it is the terminator,
    // which fails the range test. C2 85 is refused, while C2 A9, a printable character, passes.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return "hold a control character";
  }
  return TString();
}

int GetDesktopFolder(char* buffer, int size) {
  if (buffer == nullptr) return -1;
  const std::string desktop = PrepareRoot(GetDesktopRoot());
  if (desktop.empty()) return -1;
  return CopyOut(desktop, buffer, size);
}

int GetAppDataFolder(bool common, const char* game, char* buffer, int size) {
  if (game == nullptr || buffer == nullptr) return -1;
  const std::string root = PrepareRoot(common ? GetCommonDataRoot() : GetUserDataRoot());
  if (root.empty()) return -1;

  const std::string publisherFolder = PublisherFolder(root);
  const std::string gameFolder = publisherFolder + WithSlashes(game) + "/";
  // Checked before the folders are made, so a call that only asks for the size creates neither the
  // publisher nor the game folder. The root has been created by then.
  if (size < int(gameFolder.size()) + 1) return CopyOut(gameFolder, buffer, size);
  // Creation failures show up when the folder is used.
  CreateFolderPath(publisherFolder);
  CreateFolderPath(gameFolder);
  return CopyOut(gameFolder, buffer, size);
}

TString GetAppDataFolderPath(bool common, const char* game) {
  const std::string root = common ? GetCommonDataRoot() : GetUserDataRoot();
  if (game == nullptr || root.empty()) return TString();
  return TString((PublisherFolder(root + "/") + WithSlashes(game)).c_str());
}

TDirectoryIterator::TDirectoryIterator(const TString& folder) {
  Open(folder);
}

void TDirectoryIterator::Open(const TString& folder) {
  // Emptied before anything can fail, so an early return leaves Next with nothing to give.
  entries_.clear();
  next_ = 0;
  if (folder.IsEmpty()) return;
  std::string path = WithSlashes(folder.CStr());
  if (path.back() != '/') path += '/';
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    // The full path is needed because d_name is relative to the opened folder, not the working
    // directory. An entry stat cannot reach, such as a dangling link, counts as a plain file.
    const bool isFolder = stat((path + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries_.push_back({TString(entry->d_name), isFolder});
  }
  closedir(directory);
  // readdir promises no order.
  std::sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) {
    return std::strcmp(a.name.CStr(), b.name.CStr()) < 0;
  });
}

bool TDirectoryIterator::Next(TString* name, bool* isFolder) {
  while (next_ < entries_.size()) {
    const TEntry& entry = entries_[next_++];
    // next_ has already moved on, so a folder skipped here is not offered by a later call that
    // passes isFolder.
    if (isFolder == nullptr && entry.isFolder) continue;
    if (name != nullptr) *name = entry.name;
    if (isFolder != nullptr) *isFolder = entry.isFolder;
    return true;
  }
  return false;
}

}  // namespace TS50
