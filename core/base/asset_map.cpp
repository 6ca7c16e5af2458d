/*
 * Keeps shared references to assets under normalised names and asks the asset manager for those it
 * lacks. Storing and looking up both convert the name first, so a\b and a/b meet at one key. With
 * load on demand set, a missed lookup goes through AddAsset, which stores what it loads, so the
 * next lookup finds it in the map.
 */
#include "core/base/asset_map.h"

#include "core/base/asset_manager.h"
#include "core/base/log.h"

namespace TS50 {

namespace {

TString WithSlashes(const TString& name) {
  TString slashed = name;
  slashed.Replace("\\", "/", kAll);
  return slashed;
}

}  // namespace

std::shared_ptr<TAsset> TAssetMap::AddAsset(const TString& name, std::shared_ptr<TAsset> asset, bool quiet) {
  const TString key = WithSlashes(name);
  if (!asset) {
    TAssetManager* manager = TAssetManager::GetInstance();
    // Without a manager the asset stays null and takes the same failure path as a load that gave
    // nothing.
    if (manager) asset = manager->LoadAsset(key, false, quiet);
  }
  if (!asset) {
    if (!quiet) DebugLog(TString::Format("TAssetMap::AddAsset: Error loading %s", key));
    return nullptr;
  }
  // Replaces an earlier entry of the same name; a failed load has returned by now and leaves that
  // entry alone.
  assets_[key] = asset;
  return asset;
}

void TAssetMap::AddAssets(const char* const* names) {
  if (!names) return;
  for (; *names; ++names) AddAsset(*names);
}

std::shared_ptr<TAsset> TAssetMap::FindOfKind(const TString& name, TClassId kind, const char* kindLabel) {
  const TString key = WithSlashes(name);
  // A lookup, not map[]: a missing name must not leave an empty entry behind.
  const auto found = assets_.find(key);
  std::shared_ptr<TAsset> asset = found == assets_.end() ? nullptr : found->second;
  if (asset) return asset->IsKindOf(kind) ? asset : nullptr;
  if (loadOnDemand_) {
    asset = AddAsset(key);
    if (asset) return asset->IsKindOf(kind) ? asset : nullptr;
  }
  DebugLog(TString::Format("%s asset not found: %s", kindLabel, key));
  return nullptr;
}

}  // namespace TS50
