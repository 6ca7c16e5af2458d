// Getting textures by name: the asset cache first, then a surface texture for the image file.
#include "core/base/asset_manager.h"
#include "core/render/surface_texture.h"
#include "core/render/texture_data.h"
#include "core/render/texture_names.h"

namespace TS50 {

namespace {

// Without an asset manager each lookup is a plain miss, so textures can still be made, just not
// shared.
std::shared_ptr<TAsset> FindCached(const TString& name) {
  const TAssetManager* manager = TAssetManager::GetInstance();
  return manager ? manager->FindAsset(name) : nullptr;
}

void Register(const TString& name, const std::shared_ptr<TAsset>& asset) {
  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->RegisterAsset(name, asset, false);
}

}  // namespace

// Accepts a cached texture of any kind under this name before it turns to surface textures.
std::shared_ptr<TTexture> TTexture::Get(const TString& name) {
  if (auto cached = AssetCast<TTexture>(FindCached(name))) return cached;
  return TSurfaceTexture::Get(name, false);
}

// Looks in the cache only and never starts a load.
std::shared_ptr<TTexture> TTexture::Find(const TString& name) { return AssetCast<TTexture>(FindCached(name)); }

std::shared_ptr<TTexture> TTexture::GetMasked(const TString& colourName, const TString& maskName) {
  return TSurfaceTexture::GetMasked(colourName, maskName, false);
}

std::shared_ptr<TTexture> TTexture::Create(int width, int height, bool hasAlpha, TTextureKind kind) {
  return TSurfaceTexture::Create(width, height, hasAlpha, kind, false, true);
}

// The image file is checked before the cache, so a name without a file gives null even when
// something is cached under it.
std::shared_ptr<TSurfaceTexture> TSurfaceTexture::Get(const TString& name, bool wait) {
  if (FindFile(name).IsEmpty()) return nullptr;
  if (std::shared_ptr<TAsset> cached = FindCached(name)) return AssetCast<TSurfaceTexture>(cached);

  const bool noQueue = ParseTextureName(name).noQueue;
  auto texture = std::make_shared<TSurfaceTexture>();
  // Named before it is cached, where a device reset on another thread may reach it.
  texture->data_->SetName(name);
  // Lets LoadFile set kTexAlpha from what the PNG or JPEG 2000 decoder reports, unless an option
  // in the name decides the alpha.
  texture->data_->SetFlag(kTexAlphaFromFile, true);
  // Leaves before registration and loading, so each call with this option makes a texture of its
  // own.
  if (noQueue) return texture;
  // Registered before the load starts, so a request for the same name in the meantime finds this
  // texture instead of loading the file twice.
  Register(name, texture);
  texture->Load(wait);
  // Only a waiting caller learns of a failure here; others get the texture in whatever state it
  // is.
  if (wait && texture->GetLoadState() == TAssetLoadState::kFailed) return nullptr;
  return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::GetMasked(const TString& colourName, const TString& maskName,
                                                            bool loadNow) {
  if (FindFile(colourName).IsEmpty() || FindFile(maskName).IsEmpty()) return nullptr;
  // For "a.jpg" and "b.png" the key is "a.jpg?mask=b.png", which keeps the masked texture apart
  // from the plain "a.jpg" in the cache.
  const TString key = colourName + "?mask=" + maskName;
  if (std::shared_ptr<TAsset> cached = FindCached(key)) return AssetCast<TSurfaceTexture>(cached);

  auto texture = std::make_shared<TSurfaceTexture>();
  texture->data_->SetFlag(kTexAlpha, true);
  texture->data_->SetName(colourName);
  texture->data_->SetMaskName(maskName);
  Register(key, texture);
  // Without loadNow the texture is returned unloaded, with its names already set for a later load.
  if (loadNow) {
    texture->EnsureLoaded();
    if (texture->GetLoadState() == TAssetLoadState::kFailed) return nullptr;
  }
  return texture;
}

void RegisterTextureKinds() {
  TAssetKind kind;
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return TTexture::Get(name); };
  // One creator serves all the extensions, because LoadFile picks the decoder from the file name
  // itself.
  for (const char* extension : {"jpg", "png", "jp2", "pvr"}) TAssetManager::RegisterKind(extension, kind);
}

}  // namespace TS50
