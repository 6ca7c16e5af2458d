// The batch loader: a screen or level describes the assets it preloads as a Lua table of file masks
// (everything below a folder, but not these, and pack those images into one texture atlas). The
// loader runs that script in a private Lua state with the support library "assetloadersupport.lua",
// collects the matching names of the asset index, creates the assets on Start and holds them, and
// the atlases it built, until it is deleted. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

class TAssetLoaderImpl;

class TAssetLoader {
 public:
  TAssetLoader();
  // Releases the held assets and atlases.
  virtual ~TAssetLoader();
  TAssetLoader(const TAssetLoader&) = delete;
  TAssetLoader& operator=(const TAssetLoader&) = delete;

  // The index key after previous that starts with prefix (without recurse, only names directly in
  // the prefix's folder); "" when there is none.
  virtual TString FindNextFile(const TString& prefix, const TString& previous, bool recurse);

  // Runs scriptFile in a private Lua state, then hands the global table tableName (when not empty)
  // to the support library's Load, collecting names. False when the file is missing, the script does
  // not run or the global is not a table: logged with the file and the place of the game's code that
  // asked, and the batch holds nothing (so it is loaded at once). Errors inside Load go to "_ALERT".
  // Nothing is loaded yet.
  bool RunScript(const TString& scriptFile, const TString& tableName);
  // Closes every atlas block left open, then creates every collected asset (held until deletion).
  void Start();

  // The batch's functions as the script calls them (registered as its globals).
  // _AddFiles: adds (or with exclude removes) every index key starting with name; returns 0.
  int AddFiles(const TString& name, bool exclude, bool recurse);
  // Options applied to every name starting with prefix that is added afterwards.
  void SetFlags(const TString& prefix, const TString& options);
  // GetNextFile: FindNextFile for the script.
  TString GetNextFile(const TString& prefix, const TString& previous, bool recurse);
  // _StartAtlas and _EndAtlas: open and close an atlas block; the outermost close builds the atlas.
  void StartAtlas(const TString& name);
  void EndAtlas();

  // Whether what Start created has settled: every held asset loaded (or failed) and every atlas built.
  // Loads run on the loader thread; a screen polls this before it shows what the batch holds.
  bool IsLoaded() const;

  // The names collected for the next Start, in order, each with its options (tests).
  std::vector<TString> GetCollectedNames() const;
  // What the loader holds (tests).
  size_t GetHeldAssetCount() const;
  size_t GetAtlasCount() const;

 private:
  std::unique_ptr<TAssetLoaderImpl> impl_;
};

}  // namespace TS50
