#include "core/base/asset_manager.h"

#include <atomic>
#include <optional>
#include <vector>

#include "core/base/asset_names.h"
#include "core/base/file.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/base/mutex.h"

namespace TS50 {

namespace {

// Tried in this order when a name is given without its extension.
constexpr const char* kStandardExtensions[] = {".xml", ".anm", ".jpg", ".jp2", ".png", ".spx",
                                               ".ogg", ".mesh", ".lua", ".p3d", ".dae", ".pvr"};

std::atomic<TAssetManager*> gManager{nullptr};

// Guards every cache. Recursive, so that an asset called under it may call
// back into the manager; never destroyed, since the loader thread may still
// reach it while the process ends.
TMutex& CacheLock() {
  static TMutex* lock = new TMutex;
  return *lock;
}

struct TKindTable {
  std::mutex mutex;
  std::map<TString, TAssetKind> kinds;
};

TKindTable& KindTable() {
  static TKindTable table;
  return table;
}

// A copy, so that the factory runs without the table's lock (factories call
// LoadAsset themselves).
std::optional<TAssetKind> FindKind(const TString& extension) {
  TKindTable& table = KindTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.kinds.find(extension);
  if (found == table.kinds.end()) return std::nullopt;
  return found->second;
}

void LoadNowIfAsked(TAsset& asset, bool load) {
  if (load && asset.GetLoadState() == TAssetLoadState::kNotLoaded) asset.LoadNow();
}

}  // namespace

TAssetManager::TAssetManager() {
  CacheLock();
  gManager.store(this);
}

TAssetManager::~TAssetManager() {
  // The thread ends before video memory is released: an item still loading would use it meanwhile.
  if (loader_) loader_->StopAndWait();
  OnDeviceLost();
  // The references the loader still holds are dropped here.
  loader_.reset();
  TAssetManager* self = this;
  gManager.compare_exchange_strong(self, nullptr);
}

TAssetManager* TAssetManager::GetInstance() { return gManager.load(); }

void TAssetManager::RegisterKind(const TString& extension, TAssetKind kind) {
  TKindTable& table = KindTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.kinds[extension] = std::move(kind);
}

void TAssetManager::UnregisterKind(const TString& extension) {
  TKindTable& table = KindTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.kinds.erase(extension);
}

TLoader& TAssetManager::Loader() {
  std::call_once(loaderCreated_, [this] { loader_ = std::make_unique<TLoader>(); });
  return *loader_;
}

void TAssetManager::Update() { Loader().ReleaseFinished(); }

void TAssetManager::QueueLoad(const std::shared_ptr<TAsset>& asset, bool wait) { Loader().Load(asset, wait); }

void TAssetManager::ReleaseOnMainThread(const std::shared_ptr<TAsset>& asset) {
  if (asset) Loader().ReleaseOnMainThread(asset);
}

void TAssetManager::OnDeviceLost() {
  TMutexLock lock(CacheLock());
  // The live assets are collected first: one may register or unregister names
  // while it is called, which must not disturb the walk over the cache.
  std::vector<std::shared_ptr<TAsset>> live;
  for (auto entry = cache_.begin(); entry != cache_.end();) {
    if (std::shared_ptr<TAsset> asset = entry->second.lock()) {
      live.push_back(std::move(asset));
      ++entry;
    } else {
      entry = cache_.erase(entry);
    }
  }
  for (const std::shared_ptr<TAsset>& asset : live) asset->OnDeviceLost();
}

void TAssetManager::OnDeviceRestore() {
  std::vector<std::weak_ptr<TAsset>> copy;
  {
    TMutexLock lock(CacheLock());
    copy.reserve(cache_.size());
    for (const auto& entry : cache_) copy.push_back(entry.second);
  }
  for (const std::weak_ptr<TAsset>& entry : copy) {
    if (std::shared_ptr<TAsset> asset = entry.lock()) asset->OnDeviceRestore();
  }
}

std::shared_ptr<TAsset> TAssetManager::FindAsset(const TString& name) const {
  TMutexLock lock(CacheLock());
  const auto found = cache_.find(name);
  return found == cache_.end() ? nullptr : found->second.lock();
}

void TAssetManager::RegisterAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool aliases) {
  TMutexLock lock(CacheLock());
  cache_[name] = asset;
  if (!aliases) return;
  const TString plain = StripAssetOptions(name);
  cache_[plain] = asset;
  if (plain.IsEmpty() || plain.CharAt(-1) == ']') return;
  const int dot = FindAssetExtensionDot(plain);
  if (dot >= 0) cache_[plain.Substring(0, dot)] = asset;
}

void TAssetManager::UnregisterAsset(const TString& name) {
  TMutexLock lock(CacheLock());
  cache_.erase(name);
}

TString TAssetManager::FindAssetFile(const TString& name) const {
  if (name.IsEmpty()) return TString();
  if (FileExists(name)) return name;
  for (const char* extension : kStandardExtensions) {
    const TString candidate = name + extension;
    if (FileExists(candidate)) return candidate;
  }
  return TString();
}

std::shared_ptr<TAsset> TAssetManager::LoadAsset(const TString& name, bool load, bool quiet) {
  if (std::shared_ptr<TAsset> cached = FindAsset(name)) {
    LoadNowIfAsked(*cached, load);
    return cached;
  }

  const TAssetNameParts parts = SplitAssetName(name);
  const TString file = FindAssetFile(parts.file);
  if (file.IsEmpty()) {
    if (!quiet) {
      DebugLog(TString::Format("TAssetManager::LoadAsset: Failed to find assetName %s with any standard "
                               "extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)",
                               name));
    }
    return nullptr;
  }

  const std::optional<TAssetKind> kind = FindKind(GetAssetExtension(file));
  if (!kind || !kind->create) return nullptr;
  if (parts.hasChild && !kind->findChild) {
    if (!quiet) DebugLog(TString::Format("TAssetManager::LoadAsset: %s contains no objects, asked for %s", file, name));
    return nullptr;
  }

  std::shared_ptr<TAsset> asset = kind->create(file + parts.options);
  if (!asset) return nullptr;
  LoadNowIfAsked(*asset, load);
  // A container is cached under the name without its child part.
  RegisterAsset(parts.hasChild ? RemoveAssetChild(name) : name, asset, true);
  return parts.hasChild ? kind->findChild(asset, parts.child) : asset;
}

}  // namespace TS50
