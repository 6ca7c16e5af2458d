#include "core/base/file_index.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/base/archive.h"
#include "core/base/file_disk.h"
#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/base/mutex.h"
#include "core/base/settings.h"

namespace TS50 {
namespace {

constexpr char kDefaultAssetsFolder[] = "assets";
constexpr char kDefaultExclusionList[] = "final.txt";
// A longer exclusion list is not a list someone wrote; it is ignored.
constexpr long kMaxExclusionListSize = 100000;

struct TFileSystemState {
  std::map<TString, TFileLocation> index;
  TString assetsFolder = kDefaultAssetsFolder;
  TString exclusionList = kDefaultExclusionList;
  TString userFolder;
  TString commonFolder;
  TString desktopFolder;
};

// Both live until the process exits; the index lock is always taken before the
// exclusion lock.
TMutex& IndexLock() {
  static TMutex lock;
  return lock;
}

TMutex& ExclusionLock() {
  static TMutex lock;
  return lock;
}

// Guarded by IndexLock.
TFileSystemState& State() {
  static TFileSystemState state;
  return state;
}

// Guarded by ExclusionLock.
std::set<TString>& ExclusionSet() {
  static std::set<TString> names;
  return names;
}

TString Lowered(TString text) { return text.ToLower(); }


// A folder text as the system takes it, without a trailing separator.
TString FolderText(const TString& folder) {
  TString text = ToSystemPath(folder);
  while (text.Length() > 1 && text.CharAt(-1) == '/') text.Erase(-1, 1);
  return text;
}

// The data folder a name's prefix leads to: sets *root and *prefixLength and
// returns true when the name begins with "user:", "common:" or "desktop:".
bool FindDataFolder(const TString& key, TString* root, int* prefixLength) {
  TFileSystemState& state = State();
  const std::pair<const char*, const TString*> prefixes[] = {
      {"user:", &state.userFolder}, {"common:", &state.commonFolder}, {"desktop:", &state.desktopFolder}};
  for (const auto& [prefix, folder] : prefixes) {
    if (key.StartsWith(prefix)) {
      *root = *folder;
      *prefixLength = TString(prefix).Length();
      return true;
    }
  }
  return false;
}

TFileLocation DiskLocation(const TString& path) {
  TFileLocation location;
  location.kind = TFileLocation::kDiskFile;
  location.path = path;
  return location;
}

// Keys of the assets tree are relative to the assets folder.
TString AssetsKeyStem(const TString& folder) {
  const TString& assets = State().assetsFolder;
  if (folder == assets) return TString();
  if (folder.StartsWith(assets + "/")) return Lowered(folder.Substring(assets.Length() + 1)) + "/";
  return Lowered(folder) + "/";
}

void MountArchive(const TString& path) {
  std::vector<TArchiveEntry> entries;
  const int slot = MountFlatFile(path, entries);
  if (slot < 0) return;
  for (const TArchiveEntry& entry : entries) {
    TFileLocation location;
    location.kind = TFileLocation::kArchiveEntry;
    location.slot = slot;
    location.offset = entry.offset;
    location.length = entry.length;
    State().index[Lowered(entry.name)] = location;
  }
}

using TFolderIdentity = std::pair<dev_t, ino_t>;

struct TTreeWalk {
  bool inAssets = false;
  // The folders on the current path, so that a link back up the tree ends the walk.
  std::set<TFolderIdentity> visited;
  // Key and path of every loose file, indexed after the walk.
  std::vector<std::pair<TString, TString>> looseFiles;
};

// Walks `folder`, whose entries are keyed `keyStem` + their lower-cased name.
void WalkFolder(const TString& folder, const TString& keyStem, TTreeWalk& walk) {
  struct stat status;
  if (stat(folder.CStr(), &status) != 0) return;
  const TFolderIdentity identity(status.st_dev, status.st_ino);
  if (!walk.visited.insert(identity).second) {
    DebugLog(TString::Format("Folder %s leads back into itself; not indexed again", folder));
    return;
  }
  if (walk.inAssets) MountFlatFiles(folder);
  TDirectoryIterator iterator(folder);
  TString name;
  bool isFolder = false;
  while (iterator.Next(&name, &isFolder)) {
    const TString lowerName = Lowered(name);
    const TString key = keyStem + lowerName;
    if (!IsNameAllowed(key)) continue;
    if (!isFolder) {
      walk.looseFiles.emplace_back(key, folder + "/" + name);
    } else if (lowerName != ".svn" && lowerName != ".cvs") {
      WalkFolder(folder + "/" + name, key + "/", walk);
    }
  }
  walk.visited.erase(identity);
}

void ReadExclusionList(const TString& path) {
  TDiskFileData file;
  if (!file.Open(path, kFileRead)) return;
  const long size = file.GetSize();
  if (size >= kMaxExclusionListSize) {
    DebugLog(TString::Format("Exclusion list %s is %ld bytes long; ignored", path, size));
  } else if (size > 0) {
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    text.resize(file.Read(text.data(), static_cast<unsigned>(size)) + 1);
    text.back() = '\0';
    ParseExclusionList(text.data(), true);
  }
}

}  // namespace

TString TFileLocation::ToText() const {
  switch (kind) {
    case kDiskFile: return path;
    case kArchiveEntry: return TString::Format("@%d:%ld,%ld", slot, offset, length);
    case kMemoryBlock:
      return TString::Format("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)),
                             static_cast<unsigned long>(blockSize));
    case kNowhere: break;
  }
  return TString();
}

void EnsureFileLocks() {
  IndexLock();
  ExclusionLock();
}

TFileLocation ResolveLocation(const TString& name, bool strict) {
  TMutexLock lock(IndexLock());
  TFileSystemState& state = State();
  const TString key = Lowered(name);
  TString root;
  int prefixLength = 0;
  const bool inDataFolder = FindDataFolder(key, &root, &prefixLength);

  const auto found = state.index.find(key);
  if (found != state.index.end()) {
    // Data folders change while the game runs: a read makes sure the file is still there.
    if (strict && inDataFolder && found->second.kind == TFileLocation::kDiskFile &&
        !CanAccessFile(found->second.path, kAccessRead)) {
      state.index.erase(found);
      return TFileLocation();
    }
    return found->second;
  }
  if (key.StartsWith("::")) {
    // The rest as written; whatever it looks like, it names a disk file.
    const TString path = name.Substring(2);
    return CanAccessFile(path, kAccessRead) ? DiskLocation(path) : TFileLocation();
  }
  if (strict && !IsNameAllowed(key)) return TFileLocation();
  if (inDataFolder) {
    // An unset folder must not turn the name into a path from the system's root.
    if (root.IsEmpty()) return TFileLocation();
    TFileLocation location = DiskLocation(root + "/" + key.Substring(prefixLength));
    if (!strict) {
      location.cacheKey = key;
      return location;
    }
    if (!CanAccessFile(location.path, kAccessRead)) return TFileLocation();
    state.index[key] = location;
    return location;
  }
  if (key.StartsWith("assets") && (key.CharAt(6) == '/' || key.CharAt(6) == '\\')) {
    return ResolveLocation(name.Substring(7), false);
  }
  return TFileLocation();
}

TString ResolvePath(const TString& name, bool strict) { return ResolveLocation(name, strict).ToText(); }

void RememberLocation(const TFileLocation& location) {
  if (location.cacheKey.IsEmpty()) return;
  TMutexLock lock(IndexLock());
  TFileLocation remembered = location;
  remembered.cacheKey = TString();
  State().index[location.cacheKey] = remembered;
}

void SetVirtualFolderRoots(const TString& user, const TString& common, const TString& desktop) {
  TMutexLock lock(IndexLock());
  TFileSystemState& state = State();
  state.userFolder = FolderText(user);
  state.commonFolder = FolderText(common);
  state.desktopFolder = FolderText(desktop);
}

void SetAssetsFolder(const TString& folder) {
  TMutexLock lock(IndexLock());
  State().assetsFolder = FolderText(folder);
}

void SetExclusionListFile(const TString& path) {
  TMutexLock lock(IndexLock());
  State().exclusionList = path;
}

void InitFileSystem() {
  // A game hosted in a web page keeps to its assets.
  const bool hosted = GetSetting("activex", "") == "1";
  EnsureFileLocks();
  TMutexLock lock(IndexLock());
  const TFileSystemState& state = State();
  ReadExclusionList(state.exclusionList);
  IndexFolder(state.assetsFolder, "");
  if (hosted) return;
  if (state.userFolder.NotEmpty()) IndexFolder(state.userFolder, "user:");
  if (state.commonFolder.NotEmpty()) IndexFolder(state.commonFolder, "common:");
}

void IndexFolder(const TString& folder, const TString& keyPrefix) {
  TMutexLock lock(IndexLock());
  const TString folderText = FolderText(folder);
  const TString prefix = Lowered(keyPrefix);
  TTreeWalk walk;
  // Archives in the writable data folders are not mounted: their entries,
  // keyed like the game's own files, would replace them.
  walk.inAssets = prefix.IsEmpty();
  WalkFolder(folderText, walk.inAssets ? AssetsKeyStem(folderText) : prefix == "." ? TString() : prefix, walk);
  // Loose files go in last, so that they win over the archive entries of any folder.
  for (const auto& [key, path] : walk.looseFiles) State().index[key] = DiskLocation(path);
}

void MountFlatFiles(const TString& folder) {
  TMutexLock lock(IndexLock());
  TDirectoryIterator iterator(folder);
  TString name;
  while (iterator.Next(&name, nullptr)) {
    if (name.Find(".qmp") >= 0) MountArchive(folder + "/" + name);
  }
}

void ClearAssetIndex() {
  TMutexLock lock(IndexLock());
  State().index.clear();
}

void ResetFileSystem() {
  TMutexLock lock(IndexLock());
  State() = TFileSystemState();
  {
    TMutexLock exclusionLock(ExclusionLock());
    ExclusionSet().clear();
  }
  ResetFlatFileTable();
}

bool ParseExclusionList(const char* text, bool add) {
  TMutexLock lock(ExclusionLock());
  std::set<TString>& names = ExclusionSet();
  bool clearedAll = false;
  const char* at = text ? text : "";
  while (*at) {
    const size_t tokenLength = strcspn(at, " \t\n\r");
    if (tokenLength > 0) {
      const TString token = Lowered(TString(at, static_cast<int>(tokenLength)));
      if (token == "-*") {
        names.clear();
        clearedAll = true;
      } else if (add) {
        names.insert(token);
      } else {
        names.erase(token);
      }
      at += tokenLength;
    } else {
      ++at;
    }
  }
  return clearedAll;
}

bool IsNameAllowed(const TString& name) {
  TMutexLock lock(ExclusionLock());
  return ExclusionSet().count(name) == 0;
}

void RegisterMemoryFile(const TString& name, const void* data, unsigned size) {
  TMutexLock lock(IndexLock());
  const TString key = Lowered(name);
  if (!data) {
    State().index.erase(key);
    return;
  }
  TFileLocation location;
  location.kind = TFileLocation::kMemoryBlock;
  location.block = data;
  location.blockSize = size;
  State().index[key] = location;
}

bool FindNextAssetFile(const TString& prefix, TString& previous, bool recurse) {
  TMutexLock lock(IndexLock());
  const std::map<TString, TFileLocation>& index = State().index;
  const TString lowerPrefix = Lowered(prefix);
  auto it = index.lower_bound(previous.NotEmpty() ? previous : lowerPrefix);
  if (it != index.end() && previous.NotEmpty() && it->first == previous) ++it;
  // Keys beginning with the prefix sit together in key order.
  for (; it != index.end() && it->first.StartsWith(lowerPrefix); ++it) {
    if (!recurse && it->first.Find('/', kNoFlags, lowerPrefix.Length() + 1) >= 0) continue;
    previous = it->first;
    return true;
  }
  return false;
}

}  // namespace TS50
