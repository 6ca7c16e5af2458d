// Animated textures over real files: the renderer on the software device, an asset manager with the
// texture and animation kinds, a sandboxed assets folder, a clock the test sets, and sheets whose
// frames each have a colour of their own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/clock.h"
#include "core/base/asset_manager.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation.h"
#include "tests/core/render/texture_test_fixture.h"
#include "writers/animation_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/log_capture.h"

namespace TS50 {

class TFakeClock : public TClock {
 public:
  int now = 1000;  // not 0: a pause taken at clock time 0 is not recorded
  int GetTime() const override { return now; }
};

class TAnimationFixture : public TTextureFixture {
 protected:
  static constexpr int kFrameSize = 4;
  // Frame i of a sheet is opaque kFrameColors[i], except its top-left pixel, which is transparent.
  static constexpr uint32_t kFrameColors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                              0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};

  void SetUp() override {
    TTextureFixture::SetUp();
    TAnimatedTexture::ResetSettings();
    TAnimatedTexture::RegisterAssetKinds();
    clock_ = std::make_shared<TFakeClock>();
  }

  void TearDown() override {
    TAssetManager::UnregisterKind("xml");
    TAssetManager::UnregisterKind("anm");
    TAnimatedTexture::ResetSettings();
    TTextureFixture::TearDown();
  }

  // A sheet of count frames in one row, as a PNG.
  static std::string RowSheetPng(int count) {
    std::vector<uint32_t> pixels(static_cast<size_t>(count * kFrameSize * kFrameSize));
    for (int y = 0; y < kFrameSize; ++y)
      for (int x = 0; x < count * kFrameSize; ++x)
        pixels[static_cast<size_t>(y * count * kFrameSize + x)] =
            (x % kFrameSize == 0 && y == 0) ? 0u : kFrameColors[x / kFrameSize];
    return EncodeRgbaPng(count * kFrameSize, kFrameSize, pixels);
  }

  // anim/<name>.xml over anim/<name>.png with count frames and the given timelines.
  void UseAnimation(const std::string& name, int count, const std::vector<TAnimXmlTimeline>& timelines,
                    std::map<std::string, std::string> extraFiles = {}) {
    TAnimXmlFile file = RowOfFramesXml(name + ".png", count, kFrameSize, kFrameSize);
    file.timelines = timelines;
    extraFiles["anim/" + name + ".xml"] = WriteAnimationXml(file);
    extraFiles["anim/" + name + ".png"] = RowSheetPng(count);
    UseFiles(extraFiles);
  }

  // The timeline of a freshly loaded animation file.
  std::shared_ptr<TKeyFramedAnimation> Timeline(const std::string& name, const std::string& timeline) {
    texture_ = TAnimatedTexture::Get(("anim/" + name + ".xml").c_str(), true);
    EXPECT_NE(texture_, nullptr);
    return texture_ ? texture_->GetAnimation(timeline.c_str()) : nullptr;
  }

  TLogCapture log_;
  std::shared_ptr<TFakeClock> clock_;
  std::shared_ptr<TAnimatedTexture> texture_;
};

}  // namespace TS50
