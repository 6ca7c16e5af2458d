/*
 * Publishes the live state through an atomic pointer and resolves a requested texture into two
 * results: the asset the back end draws with and the texture whose pixels are bound.
 */
#include "core/render/renderer_state.h"

#include <atomic>

#include "core/render/draw_cache.h"
#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture.h"

namespace TS50 {

namespace {

std::atomic<TRendererState*> gState{nullptr};

}  // namespace

TRendererState::TRendererState() { gState.store(this); }

TRendererState::~TRendererState() {
  drawCache.reset();
  TRendererState* self = this;
  // Clears the pointer only if it still names this state, so a state published later stays.
  gState.compare_exchange_strong(self, nullptr);
}

TRendererState* TRendererState::GetInstance() { return gState.load(); }

std::shared_ptr<TAsset> TRendererState::SetTexture(std::shared_ptr<TAsset> asset) {
  if (asset && asset->GetLoadState() == TAssetLoadState::kNotLoaded) asset->LoadNow();
  std::shared_ptr<TTexture> texture = AssetCast<TTexture>(asset);
  if (texture && texture->IsSlow()) {
    asset.reset();
    texture.reset();
  }
  // requestedTexture holds the resolved asset, so an animated texture, stored as its frame, gets
  // past this test and has its current frame looked up again.
  if (asset == requestedTexture) return asset;

  std::shared_ptr<TAsset> resolved;
  std::shared_ptr<TTexture> bound;
  if (texture) {
    std::shared_ptr<TTexture> shown = texture->GetCurrentFrame();
    const bool animated = shown != texture;
    if (auto proxy = AssetCast<TProxyTexture>(shown)) {
      resolved = proxy;
      bound = proxy->GetTarget();
    } else if (!animated) {
      resolved = texture;
      bound = texture;
    }
  }

  // Two proxies of one target compare equal here and keep the batch.
  if (bound != boundTexture) {
    if (drawCache) drawCache->Flush();
    boundTexture = bound;
  }
  requestedTexture = resolved;
  return resolved;
}

}  // namespace TS50
