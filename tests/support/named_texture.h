// A texture known only by its name, as the asset cache hands it out to effect records, and the test
// fixture of effect-record tests: an asset cache to put such textures in, and the 3D record creators
// taken out again after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/render/effect.h"
#include "core/render/texture.h"

namespace TS50 {

class TNamedTexture final : public TTexture {
 public:
  explicit TNamedTexture(const char* name) : name_(name) {}
  bool CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override { return false; }
  bool Lock(uint32_t**, int*, TLockMode) override { return false; }
  void Unlock() override {}
  int GetWidth() override { return 1; }
  int GetHeight() override { return 1; }
  TString GetName() override { return name_; }
  bool IsSlow() override { return false; }
  bool IsRenderTarget() override { return false; }
  bool HasAlpha() override { return false; }
  void Clear() override {}
  bool Save(const TString&, float) override { return false; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }

 private:
  TString name_;
};

class TEffectRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.emplace(); }
  void TearDown() override {
    for (auto recordClass : {TEffectRecordClass::kEffect3d, TEffectRecordClass::kToonShadingEffect,
                             TEffectRecordClass::kInkingEffect})
      TEffect::RegisterRecordCreator(recordClass, nullptr);
  }

  // Caches a texture under name for the rest of the test.
  std::shared_ptr<TTexture> CacheTexture(const char* name) {
    auto texture = std::make_shared<TNamedTexture>(name);
    manager_->RegisterAsset(name, texture, false);
    textures_.push_back(texture);
    return texture;
  }

  std::optional<TAssetManager> manager_;
  std::vector<std::shared_ptr<TTexture>> textures_;
};

}  // namespace TS50
