// The sound asset: one sound file with a group and a choice between streaming and memory, both carried
// by the asset name ("music/theme?group=1&inmemory"). Loading makes the data source; decoding happens
// later, on the sound thread, unless the source decodes everything at load time.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/string.h"

namespace TS50 {

class TSoundDataSource;
class TSoundInstance;

// What a sound name says: the file part (before the first "?"), the group ("group=" followed by a
// decimal number in the options; 0 without) and whether the sound is held in memory ("inmemory"
// anywhere in the options).
struct TSoundName {
  TString file;
  int group = 0;
  bool inMemory = false;
};
TSoundName ParseSoundName(const TString& name);

class TSound : public TAsset {
 public:
  TS50_ASSET_KIND(TSound, TAsset)

  // Who says why a new sound did not load: its load, in the log, or the caller, which knows more (the
  // script that asked for it).
  enum class TFailureReport { kLogged, kByCaller };
  // The sound factory (the asset manager's for "ogg" and "spx"). Null for an empty name or when no file
  // is found (silently). A sound cached under the whole name, options included, is returned as it is;
  // otherwise a new one is registered under that name and loaded now (waiting) or queued.
  static std::shared_ptr<TSound> Get(const TString& name, bool loadNow,
                                     TFailureReport report = TFailureReport::kLogged);
  // Registers the factory for "ogg" and "spx" in the asset manager's extension table.
  static void RegisterAssetKinds();

  TSound(const TString& fileName, int group, bool inMemory);
  ~TSound() override;

  // Makes the data source: loaded, or failed with "TSound Loader: <file> <SoundFileProblem>" (unless its
  // caller says it).
  bool DoLoad() override;

  const TString& GetName() const { return name_; }
  int GetGroup() const { return group_; }
  bool IsInMemory() const { return inMemory_; }
  // Null until a successful load.
  std::shared_ptr<TSoundDataSource> GetDataSource() const { return source_; }
  // Seconds; loads first when not yet loaded; 0 for a failed sound.
  float GetDuration();
  // A new voice at the manager's volume for the group, started (rising over fadeIn seconds when > 0)
  // and handed to the sound manager, which keeps it until it is done. Waits for a load in progress;
  // null for a failed sound.
  std::shared_ptr<TSoundInstance> Play(bool loop, float fadeIn);

 private:
  int group_;
  TString name_;
  bool inMemory_;
  // Set before the load is queued, and only read by it.
  bool failureLogged_ = true;
  std::shared_ptr<TSoundDataSource> source_;
};

}  // namespace TS50
