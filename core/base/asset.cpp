/*
 * Gives assets their base class identity and passes load requests to the asset manager, with
 * progress shown only in the load state.
 */
#include "core/base/asset.h"

#include "core/base/asset_manager.h"
#include "core/base/log.h"

namespace TS50 {

TClassId TAsset::ClassId() { return reinterpret_cast<TClassId>(&TAsset::ClassId); }

const char* TAsset::GetClassName() const { return "TAsset"; }

bool TAsset::IsKindOf(TClassId id) const { return id == TAsset::ClassId(); }

bool TAsset::IsOfType(TClassId id) const { return IsKindOf(id); }

bool TAsset::DoLoad() { return false; }

std::shared_ptr<TAsset> TAsset::GetPtr() { return shared_from_this(); }

void TAsset::Load(bool wait) {
  // Reset before queueing: a waiting load ends once the state leaves kNotLoaded, so a kLoaded left
  // from earlier would end it at once.
  SetLoadState(TAssetLoadState::kNotLoaded);
  std::shared_ptr<TAsset> self = GetPtr();
  TAssetManager* manager = TAssetManager::GetInstance();
  if (!manager) {
    DebugLog(TString::Format("TAsset::Load: no asset manager to load a %s", GetClassName()));
    return;
  }
  manager->QueueLoad(self, wait);
}

}  // namespace TS50
