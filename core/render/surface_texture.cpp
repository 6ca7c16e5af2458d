#include "core/render/surface_texture.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/base/asset_manager.h"
#include "core/base/thread_index.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/proxy_texture.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/renderer_lock.h"
#include "core/render/texture_data.h"

namespace TS50 {

namespace {

// The texture back end the render host offers; without one (tools, tests) the Direct3D data over the
// render host's device, which is the only back end there is.
std::unique_ptr<TTextureData> NewTextureData() {
  if (std::unique_ptr<TTextureData> data = TRenderHost::Get().CreateTextureData()) return data;
  return std::make_unique<TDxTextureData>();
}

bool IsMainThread() { return GetThreadIndex() == 0; }

// The cache name of a texture without a name of its own, from its address at full width.
TString AddressName(const TTexture* texture) {
  return TString::Printf("%llx:tex:r", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture)));
}

void ApplyKind(TTextureData& data, TTextureKind kind) {
  switch (kind) {
    case kTextureRenderTarget:
      data.SetFlag(kTexRenderTarget, true);
      break;
    case kTextureDynamic:
      data.SetFlag(kTexDynamic, true);
      break;
    case kTextureSlow:
      data.SetFlag(kTexSlow, true);
      break;
    case kTextureKeepPixels:
      data.SetFlag(kTexKeepPixels, true);
      break;
    case kTextureKeepPixelsDynamic:
      data.SetFlag(kTexKeepPixels, true);
      data.SetFlag(kTexDynamic, true);
      break;
    default:
      break;
  }
}

}  // namespace

TSurfaceTexture::TSurfaceTexture() : data_(NewTextureData()) {}

TSurfaceTexture::~TSurfaceTexture() {
  if (IsLocked()) Unlock();
  if (data_->GetName().IsEmpty()) {
    if (TAssetManager* manager = TAssetManager::GetInstance()) manager->UnregisterAsset(AddressName(this));
  }
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::Create(int width, int height, bool hasAlpha, TTextureKind kind,
                                                         bool unregistered, bool clear) {
  auto texture = std::make_shared<TSurfaceTexture>();
  TTextureData& data = *texture->data_;
  data.SetFlag(kTexAlpha, hasAlpha);
  ApplyKind(data, kind);
  if (!data.Create(width, height, clear)) return nullptr;
  texture->UpdateUVScale();
  texture->OnLoaded();
  texture->SetLoadState(TAssetLoadState::kLoaded);
  // Cached once made: a device reset on the main thread walks the cache, and a texture made on the
  // loader thread must not be restored while its data is being filled.
  TAssetManager* manager = TAssetManager::GetInstance();
  if (!unregistered && manager) manager->RegisterAsset(AddressName(texture.get()), texture, false);
  return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::Resolve(const std::shared_ptr<TTexture>& texture) {
  if (auto surface = AssetCast<TSurfaceTexture>(texture)) return surface;
  if (auto proxy = AssetCast<TProxyTexture>(texture)) return Resolve(proxy->GetTarget());
  return nullptr;
}

void TSurfaceTexture::EnsureLoaded() {
  if (GetLoadState() == TAssetLoadState::kNotLoaded) LoadNow();
}

void TSurfaceTexture::UpdateUVScale() {
  const auto [width, height] = data_->GetImageSize();
  const int allocatedWidth = data_->GetAllocatedWidth();
  const int allocatedHeight = data_->GetAllocatedHeight();
  const bool padded = (width != allocatedWidth || height != allocatedHeight) && allocatedWidth > 0 &&
                      allocatedHeight > 0;
  data_->SetFlag(kTexPadded, padded);
  if (padded) {
    data_->SetUVTransform({0.0f, 0.0f, static_cast<float>(width) / static_cast<float>(allocatedWidth),
                           static_cast<float>(height) / static_cast<float>(allocatedHeight)});
  }
}

// The device events come on the main thread, at a reset under the renderer lock, which a load in
// progress may be waiting for with the load lock held: they only try the load lock and leave such a
// texture to its load, which the loader runs again when it gave up its device work for the change.
void TSurfaceTexture::OnDeviceLost() {
  TMutexLock loading(loadLock_, 0);
  if (loading.IsLocked()) data_->Release();
}

void TSurfaceTexture::OnDeviceRestore() {
  bool reload = false;
  {
    TMutexLock loading(loadLock_, 0);
    if (!loading.IsLocked()) return;
    data_->Restore();
    reload = !data_->HasFlag(kTexKeepPixels) && data_->GetName().NotEmpty();
  }
  if (reload) Load(false);
}

bool TSurfaceTexture::DoLoad() {
  TMutexLock loading(loadLock_);
  const bool loaded = data_->LoadFile(data_->GetName(), data_->GetMaskName());
  if (loaded) {
    UpdateUVScale();
    OnLoaded();
  }
  return loaded;
}

void TSurfaceTexture::Draw(const TDrawParams& params) {
  EnsureLoaded();
  // A texture whose device texture could not be made draws nothing rather than an untextured quad.
  if (data_->HasFlag(kTexSlow) || !data_->GetDeviceTexture()) return;
  TTexture::Draw(params);
}

bool TSurfaceTexture::CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) {
  EnsureLoaded();
  TRendererLock lock;
  const std::shared_ptr<TSurfaceTexture> target = Resolve(destination);
  const TRenderer* renderer = TRenderer::FindInstance();
  if (renderer && renderer->IsInDrawBlock() && IsMainThread()) return false;

  const TPoint size = GetImageSize();
  TRect rect(0, 0, size.x, size.y);
  const TRect asked = sourceRect ? *sourceRect : rect;
  if (sourceRect) {
    rect = TRect(std::max(sourceRect->left, 0), std::max(sourceRect->top, 0), std::min(sourceRect->right, size.x),
                 std::min(sourceRect->bottom, size.y));
  }
  if (x < 0) {
    rect.left -= x;
    x = 0;
  }
  if (y < 0) {
    rect.top -= y;
    y = 0;
  }
  if (target) {
    if (rect.Width() + x > target->GetWidth()) rect.right = target->GetWidth() - x + rect.left;
    if (rect.Height() + y > target->GetHeight()) rect.bottom = target->GetHeight() - y + rect.top;
  }
  return data_->CopyTo(x, y, &rect, target) && rect == asked;
}

bool TSurfaceTexture::Lock(uint32_t** pixels, int* pitch, TLockMode mode) {
  if (IsLocked()) return false;
  if (IsMainThread()) EnsureLoaded();
  if (data_->HasFlag(kTexRenderTarget) && mode != kLockReadOnly) return false;
  TMutex* mutex = FindRendererMutex();
  if (mutex) mutex->Lock();
  const bool locked = data_->Lock(pixels, pitch, mode);
  data_->SetState(kTexLocked, locked);
  if (!locked) {
    if (mutex) mutex->Unlock();
    return false;
  }
  heldLock_ = mutex;
  return true;
}

void TSurfaceTexture::Unlock() {
  if (!IsLocked()) return;
  data_->SetState(kTexLocked, false);
  data_->Unlock();
  if (TMutex* mutex = std::exchange(heldLock_, nullptr)) mutex->Unlock();
}

bool TSurfaceTexture::IsLocked() { return data_->HasState(kTexLocked); }

int TSurfaceTexture::GetWidth() { return GetImageSize().x; }

int TSurfaceTexture::GetHeight() { return GetImageSize().y; }

TPoint TSurfaceTexture::GetImageSize() {
  // On the main thread a texture still queued (new, or reloading after a device reset) is loaded
  // first, as Lock does, so that the size read is the one the reload brings; elsewhere only a
  // texture without a size yet is.
  if (IsMainThread() || data_->GetImageWidth() == 0) EnsureLoaded();
  return data_->GetImageSize();
}

TString TSurfaceTexture::GetName() { return data_->GetName(); }

bool TSurfaceTexture::IsSlow() {
  EnsureLoaded();
  return data_->HasFlag(kTexSlow);
}

bool TSurfaceTexture::IsRenderTarget() { return data_->HasFlag(kTexRenderTarget); }

bool TSurfaceTexture::HasAlpha() {
  EnsureLoaded();
  return data_->HasFlag(kTexAlpha);
}

bool TSurfaceTexture::IsNoRotate() { return data_->HasState(kTexNoRotate); }

void TSurfaceTexture::Clear() {
  EnsureLoaded();
  if (!data_->HasFlag(kTexRenderTarget)) {
    data_->Clear();
    return;
  }
  // A render target is cleared by drawing into it.
  if (TRenderer* renderer = TRenderer::FindInstance()) {
    renderer->FillRect(TRect(0, 0, data_->GetAllocatedWidth(), data_->GetAllocatedHeight()),
                       TColor(0.0f, 0.0f, 0.0f, 0.0f), std::static_pointer_cast<TTexture>(GetPtr()));
  }
}

bool TSurfaceTexture::Save(const TString& path, float quality) {
  TRendererLock lock;
  EnsureLoaded();
  if (!AcceptsSaveFile(path)) return false;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!Lock(&pixels, &pitch, kLockReadOnly)) return RefuseSave(path, "its pixels cannot be read");
  const TPoint size = data_->GetImageSize();
  const bool saved = WriteSaveFile(path, quality, pixels, size.x, size.y, pitch * 4);
  Unlock();
  return saved;
}

bool TSurfaceTexture::GetUVTransform(TUVTransform* transform, bool* rotated) {
  if (!data_->HasFlag(kTexPadded)) return false;
  *transform = data_->GetUVTransform();
  *rotated = false;
  return true;
}

TPoint TSurfaceTexture::GetAllocatedSize() {
  EnsureLoaded();
  return TPoint(data_->GetAllocatedWidth(), data_->GetAllocatedHeight());
}

}  // namespace TS50
