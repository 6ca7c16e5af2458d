#pragma once

#include "core/base/string.h"

namespace TS50 {

// The asset index: one process-wide ordered map from lower-case virtual names
// to locations. It holds every file below the assets folder (keyed relative to
// it: "scripts/globals.lua"), the entries of the archives found there, the files
// of the user and common data folders ("user:saves/game1.dat",
// "common:..."), registered memory blocks, and the data-folder names resolved
// since. Names are looked up in it first; only names it lacks are resolved by
// their prefix:
//   "::" + path          a real path as written (never cached)
//   "user:" + rest       the user data folder + "/" + rest
//   "common:" + rest     the all-users data folder + "/" + rest
//   "desktop:" + rest    the desktop folder + "/" + rest
//   "assets/" + rest     the same as rest ("assets\" too)
// A plain name outside the index resolves to nothing. Locations keep the real
// case of the files on disk; for data-folder names the part after the folder
// is lower-cased.

// Where a name leads.
struct TFileLocation {
  enum TKind { kNowhere, kDiskFile, kArchiveEntry, kMemoryBlock };

  TKind kind = kNowhere;
  TString path;  // kDiskFile: a real path
  int slot = -1;  // kArchiveEntry: the archive's slot and the entry's bytes in it
  long offset = 0;
  long length = 0;
  const void* block = nullptr;  // kMemoryBlock: the registered bytes
  unsigned blockSize = 0;
  // For a data-folder name resolved by its prefix: the key to remember it by
  // once the file is known to exist.
  TString cacheKey;

  bool IsNowhere() const { return kind == kNowhere; }
  // The index's text: the path, "@slot:offset,length" or "&address,length"; "" for nowhere.
  TString ToText() const;
};

// Resolves a virtual name. `strict` applies the checks of reads: the name must
// not be excluded, and a data-folder file must exist and be readable (checked
// on disk every time, also for names the index already holds). A strict
// resolution that passes remembers a data-folder name.
TFileLocation ResolveLocation(const TString& name, bool strict);
// ResolveLocation as the index's text.
TString ResolvePath(const TString& name, bool strict);
// Adds a data-folder name resolved by its prefix once its file exists (after a
// successful write open).
void RememberLocation(const TFileLocation& location);

// Index building.
// The three data folders; "" disables one. Set before InitFileSystem.
void SetVirtualFolderRoots(const TString& user, const TString& common, const TString& desktop);
// The assets folder (default "assets", relative to the working directory).
void SetAssetsFolder(const TString& folder);
// The exclusion list read by InitFileSystem (default "final.txt" in the working
// directory; start-up names "foreglance.txt" when "foreglance" is on).
void SetExclusionListFile(const TString& path);
// Builds the index: the exclusion list, the assets folder with its archives,
// then, unless the game runs hosted in a web page (setting "activex" is "1"),
// the user and common data folders.
void InitFileSystem();
// Indexes a folder tree. With a key prefix ("user:"), keys are the prefix and
// the path below the folder ("." stands for no prefix). Without one the folder
// lies in the assets tree: keys are relative to the assets folder, and the
// archives of every folder on the way are mounted (MountFlatFiles). Loose
// files are indexed last, so they win over archive entries of the same name.
void IndexFolder(const TString& folder, const TString& keyPrefix);
// Mounts the archives of one folder (plain files whose names contain ".qmp")
// in name order, adding their entries to the index under their own names; a
// later archive wins over an earlier one.
void MountFlatFiles(const TString& folder);
// Empties the index (shut-down); mounted archives stay mapped.
void ClearAssetIndex();
// Back to the state before start-up (tests): empty index and exclusion set, no
// archives, default assets folder and exclusion list, no data folders.
void ResetFileSystem();

// The exclusion list: names (index keys) hidden from the index and from strict
// resolution. Tokens are separated by spaces, tabs and line ends and lowered;
// "-*" empties the list. Adds the tokens (or removes them when `add` is false)
// and tells whether "-*" occurred.
bool ParseExclusionList(const char* text, bool add);
bool IsNameAllowed(const TString& name);

// Maps a name to a block of memory that outlives every handle opened on it; a
// null `data` removes the name.
void RegisterMemoryFile(const TString& name, const void* data, unsigned size);

// Walks the index in key order, one key per call: the key after `previous`
// (from the start when it is empty) that begins with the lower-cased prefix is
// stored in `previous` and true returned; false at the end. Without `recurse`,
// keys with a '/' after the character following the prefix are passed over
// (the prefix "scripts" yields "scripts/a.lua", not "scripts/sub/a.lua").
bool FindNextAssetFile(const TString& prefix, TString& previous, bool recurse);

// The index and exclusion locks exist from the first file operation on; this
// makes sure they do.
void EnsureFileLocks();

}  // namespace TS50
