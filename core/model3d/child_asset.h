// Children of a scene file are cached as "base<name>" so that the asset manager finds them by name.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/asset_manager.h"
#include "core/base/string.h"

namespace TS50 {

inline TString ChildAssetName(const TString& baseName, const TString& name) {
  return TString::Format("%s<%s>", baseName, name);
}

inline void RegisterChildAsset(const TString& baseName, const TString& name, const std::shared_ptr<TAsset>& asset) {
  if (TAssetManager* manager = TAssetManager::GetInstance())
    manager->RegisterAsset(ChildAssetName(baseName, name), asset, false);
}

}  // namespace TS50
