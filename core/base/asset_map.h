#pragma once

#include <map>
#include <memory>

#include "core/base/asset.h"
#include "core/base/string.h"

namespace TS50 {

class TSound;

// A named holder that keeps assets alive for the game (strong references).
// Names use '/' only; a backslash given in a name becomes '/'.
class TAssetMap {
 public:
  TAssetMap() = default;
  virtual ~TAssetMap() = default;
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // Stores `asset` under the name, or, without one, what the asset manager's
  // LoadAsset gives for the name. Returns what was stored; null (logged, by the
  // asset manager too, unless `quiet`) when nothing could be loaded.
  std::shared_ptr<TAsset> AddAsset(const TString& name, std::shared_ptr<TAsset> asset = nullptr,
                                   bool quiet = false);
  // AddAsset for each name of a null-terminated list.
  void AddAssets(const char* const* names);

  // The sound stored under the name: null, without a message, when the stored
  // asset is of another kind. A missing name is loaded when load on demand is
  // set; when there is still no asset, "Sound asset not found" is logged.
  template <class TSoundKind = TSound>
  std::shared_ptr<TSoundKind> GetSound(const TString& name) {
    return std::static_pointer_cast<TSoundKind>(FindOfKind(name, TSoundKind::ClassId(), "Sound"));
  }

  size_t GetAssetCount() const { return assets_.size(); }
  // Drops every reference the map holds.
  void Clear() { assets_.clear(); }

  bool GetLoadOnDemand() const { return loadOnDemand_; }
  void SetLoadOnDemand(bool loadOnDemand) { loadOnDemand_ = loadOnDemand; }

 private:
  // The asset under the name when it is of the kind `kind`; `kindLabel` names
  // the kind in the log line for a missing asset.
  std::shared_ptr<TAsset> FindOfKind(const TString& name, TClassId kind, const char* kindLabel);

  std::map<TString, std::shared_ptr<TAsset>> assets_;
  bool loadOnDemand_ = false;
};

}  // namespace TS50
