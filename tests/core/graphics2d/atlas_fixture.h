// Texture atlases over real files: the animation fixture's renderer, asset manager and assets
// folder, images whose every pixel differs (so a turned or shifted copy shows), and a way to draw a
// texture and read back what it showed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/graphics2d/texture_atlas.h"
#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "tests/core/graphics2d/animation_fixture.h"

namespace TS50 {

class TAtlasFixture : public TAnimationFixture {
 protected:
  static constexpr uint32_t kBackground = 0xFF000000;

  // Opaque pixels, each naming its image and place.
  static std::vector<uint32_t> Pattern(int id, int width, int height) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(0xFF000000u | static_cast<uint32_t>(id) << 16 | static_cast<uint32_t>(x) << 8 |
                         static_cast<uint32_t>(y));
    return pixels;
  }
  static std::string PatternPng(int id, int width, int height) {
    return EncodeRgbaPng(width, height, Pattern(id, width, height));
  }

  // What texture shows when drawn with its top-left corner at (0, 0), point-filtered over black:
  // width x height screen pixels.
  std::vector<uint32_t> Drawn(TTexture& texture) {
    ClearScreen(kBackground);
    EXPECT_TRUE(Begin2dFrame());
    renderer_->Get2dEffect()->SetFilter(kFilterPoint);
    TDrawParams params(TVec2(0.0f, 0.0f), 1.0f, 1.0f, kUseRegistrationPoint);
    texture.Draw(params);
    End2dFrame();
    const std::vector<uint32_t> screen = Pixels();
    std::vector<uint32_t> shown;
    for (int y = 0; y < texture.GetHeight(); ++y)
      for (int x = 0; x < texture.GetWidth(); ++x) shown.push_back(screen[static_cast<size_t>(y * 64 + x)]);
    return shown;
  }

  // Waits for an asset queued on the loader to finish, then lets the main thread drop what the loader
  // finished. The five minutes are a guard against a hang only: a test reads the state it waited for.
  void WaitForLoad(TAsset& asset) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (asset.GetLoadState() == TAssetLoadState::kNotLoaded && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager_->Update();
  }

  static std::shared_ptr<TProxyTexture> FindProxy(const char* name) {
    return AssetCast<TProxyTexture>(TTexture::Find(name));
  }
};

}  // namespace TS50
