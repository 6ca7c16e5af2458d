#pragma once

#include <vector>

#include "core/base/string.h"

namespace TS50 {

// Special folders. Both functions write a full path ending in '/' into buffer
// (size bytes with the NUL). They return 0 on success, -1 when the buffer is
// null or the folder is unavailable, and when the buffer is too small the size
// it needs, terminator included (the buffer then holds "").

// The desktop folder (created when missing).
int GetDesktopFolder(char* buffer, int size);

// The data folder of a game: the per-user or, with common, the all-users data
// root, then the publisher folder, then the game folder, each created when
// missing. The publisher folder is the setting "publisher" ("" puts the game
// folder directly under the root), or "Quenmark" when that setting is absent.
int GetAppDataFolder(bool common, const char* game, char* buffer, int size);

// What keeps a publisher or game name from naming one folder of its own below the data root, as the end
// of "a publisher or game name may not ..." ("be empty", "hold \"/\""); "" when nothing does. Empty, "."
// and "..", a '/' or a '\\' (read as '/') or a control character (below U+0020, DEL, or a C1 control, U+0080
// to U+009F, in UTF-8) would put the data folder elsewhere or give it a name that cannot be shown.
TString DataFolderNameProblem(const TString& name);

// The game's data folder as GetAppDataFolder names it, without the final '/'
// and without making or checking anything: where the folder belongs even when
// it cannot be made. "" when the root is unknown.
TString GetAppDataFolderPath(bool common, const char* game);

// Walks one folder's entries in name order (bytewise), without "." and "..".
// The entries are read when the folder is opened.
class TDirectoryIterator {
 public:
  explicit TDirectoryIterator(const TString& folder);

  // Closes the current walk; a non-empty folder ('\\' read as '/') starts a new
  // one. A folder that cannot be read leaves no walk open.
  void Open(const TString& folder);

  // The next entry's name. With isFolder null only plain files are returned;
  // otherwise every entry, *isFolder telling which kind it is (a symbolic link
  // counts as what it points to). False when the walk has ended.
  bool Next(TString* name, bool* isFolder);

 private:
  struct TEntry {
    TString name;
    bool isFolder;
  };
  std::vector<TEntry> entries_;
  size_t next_ = 0;
};

}  // namespace TS50
