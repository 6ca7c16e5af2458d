/*
 * Presents a rectangle of another texture, often called its page here, as a texture of its own.
 * Create fixes the target, rectangle and turn, precomputes the texture transform and registers the
 * proxy by name. Draw rewrites the source rectangle into page coordinates and forwards to the
 * target, while Save copies the pixels out of the locked page. Both use the same mapping for
 * turned images, so a change to one must be made in the other.
 */
#include "core/render/proxy_texture.h"

#include "core/base/asset_manager.h"
#include "core/render/pixel_buffer.h"
#include "core/render/renderer_lock.h"
#include "core/render/texture_data.h"

namespace TS50 {

std::shared_ptr<TTexture> ResolveDataOwner(const std::shared_ptr<TAsset>& asset) {
  std::shared_ptr<TTexture> texture = AssetCast<TTexture>(asset);
  // Targets are fixed when a proxy is made, so a chain of proxies always ends.
  while (auto proxy = AssetCast<TProxyTexture>(texture)) texture = proxy->GetTarget();
  // Null covers an asset that is no texture as well as a texture without data.
  return texture && texture->GetData() ? texture : nullptr;
}

TProxyTexture::TProxyTexture(std::shared_ptr<TTexture> target, const TRect& rect, bool rotated, const TString& name)
    : target_(std::move(target)), rect_(rect), rotated_(rotated), name_(name) {}

std::shared_ptr<TTexture> TProxyTexture::Create(const TString& name, const TRect& rect,
                                                std::shared_ptr<TTexture> target, bool rotated) {
  if (!target) return nullptr;
  std::shared_ptr<TProxyTexture> proxy(new TProxyTexture(target, rect, rotated, name));
  const int options = name.Find('?');
  // The search starts at the question mark, so "norotate" in the path before it has no effect.
  if (options >= 0 && name.Find("norotate", kNoFlags, options) >= 0) proxy->noRotate_ = true;

  // Offsets and scales in the target's device texture; without a known allocation the
  // coordinates stay as given rather than dividing by zero.
  if (std::shared_ptr<TTexture> owner = ResolveDataOwner(target)) {
    // The allocated size is read just below, so the owner is loaded first.
    if (owner->GetLoadState() == TAssetLoadState::kNotLoaded) owner->LoadNow();
    const TTextureData* data = owner->GetData();
    const float width = static_cast<float>(data->GetAllocatedWidth());
    const float height = static_cast<float>(data->GetAllocatedHeight());
    if (width > 0.0f && height > 0.0f) {
      // A rectangle from (64, 0) to (128, 32) in a 256 x 128 allocation gives offsets 0.25 and 0,
      // scales 0.25 and 0.25.
      proxy->uvTransform_ = {static_cast<float>(rect.left) / width, static_cast<float>(rect.top) / height,
                             static_cast<float>(rect.Width()) / width, static_cast<float>(rect.Height()) / height};
    }
  }

  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->RegisterAsset(name, proxy, true);
  proxy->SetLoadState(TAssetLoadState::kLoaded);
  return proxy;
}

std::shared_ptr<TTexture> TProxyTexture::Find(const TString& name) {
  TAssetManager* manager = TAssetManager::GetInstance();
  return manager ? AssetCast<TTexture>(manager->FindAsset(name)) : nullptr;
}

void TProxyTexture::Draw(const TDrawParams& params) {
  TDrawParams copy = params;
  if (copy.flags & kUseSourceRect) {
    TRect& source = copy.sourceRect;
    if (rotated_) {
      // The target holds the image turned counter-clockwise: logical (x, y) is stored at
      // (y, width - 1 - x).
      const int width = GetWidth();
      // With width 40, the logical rectangle (5, 2)-(15, 8) becomes (2, 25)-(8, 35). Left and
      // right trade places in the subtraction, which keeps top below bottom in value.
      source = TRect(source.top, width - source.right, source.bottom, width - source.left);
    }
    source.Offset(rect_.left, rect_.top);
  } else {
    copy.sourceRect = rect_;
  }
  // Set even when the caller gave no rectangle; otherwise the target would draw its whole image.
  copy.flags |= kUseSourceRect;
  if (rotated_) copy.flags |= kSourceRotated;
  target_->Draw(copy);
}

bool TProxyTexture::GetQuad(const TDrawParams& params, TVec2 corners[4], TVec2* uvRect) {
  if (!rotated_) return TTexture::GetQuad(params, corners, uvRect);
  TDrawParams turned = params;
  turned.flags |= kSourceRotated;
  return TTexture::GetQuad(turned, corners, uvRect);
}

bool TProxyTexture::Save(const TString& path, float quality) {
  TRendererLock lock;
  if (!AcceptsSaveFile(path)) return false;
  const int width = GetWidth();
  const int height = GetHeight();
  TPixelBuffer image;
  if (!image.Allocate(width, height)) return RefuseSave(path, "it has no pixels");
  // The copy loop indexes the page without checks, so the rectangle must lie inside it. Testing
  // before Lock means this return needs no Unlock.
  if (rect_.left < 0 || rect_.top < 0 || rect_.right > target_->GetWidth() || rect_.bottom > target_->GetHeight()) {
    return RefuseSave(path, "its rectangle is not inside its page");
  }
  uint32_t* page = nullptr;
  int pitch = 0;
  if (!target_->Lock(&page, &pitch, kLockReadOnly)) return RefuseSave(path, "its page's pixels cannot be read");
  for (int y = 0; y < height; ++y) {
    uint32_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      // A turned image stores logical (x, y) at (y, width - 1 - x), as Draw reads it.
      const int column = rect_.left + (rotated_ ? y : x);
      const int line = rect_.top + (rotated_ ? width - 1 - x : y);
      // The pitch counts pixels here, while WriteSaveFile below is given a row size in bytes.
      row[x] = page[static_cast<size_t>(line) * static_cast<size_t>(pitch) + static_cast<size_t>(column)];
    }
  }
  // The copy is complete, so the page is released before the file is written.
  target_->Unlock();
  return WriteSaveFile(path, quality, image.Data(), width, height, width * 4);
}

bool TProxyTexture::GetUVTransform(TUVTransform* transform, bool* rotated) {
  *transform = uvTransform_;
  *rotated = rotated_;
  return true;
}

}  // namespace TS50
