/*
 * Builds the shared placeholder in a static initialiser, so it is marked loaded before any caller
 * receives it.
 */
#include "core/render/null_texture.h"

namespace TS50 {

std::shared_ptr<TNullTexture> TNullTexture::GetInstance() {
  static const std::shared_ptr<TNullTexture> instance = [] {
    auto texture = std::make_shared<TNullTexture>();
    texture->SetLoadState(TAssetLoadState::kLoaded);
    return texture;
  }();
  return instance;
}

}  // namespace TS50
