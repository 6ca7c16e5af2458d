// Textures drawn through the renderer onto the software device, read back by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numbers>

#include "core/base/settings.h"
#include "core/render/effect_2d.h"
#include "core/render/null_texture.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture_data.h"
#include "tests/core/render/texture_test_fixture.h"

namespace TS50 {
namespace {

constexpr uint32_t kBackground = 0xFF000000u;

// A 4 x 2 image of distinct opaque texels.
uint32_t Texel(int x, int y) { return 0xFF000000u | uint32_t(40 + x * 50) << 16 | uint32_t(60 + y * 120) << 8 | 0x11u; }

std::vector<uint32_t> Image() {
  std::vector<uint32_t> image;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image.push_back(Texel(x, y));
  return image;
}

class TextureDraw : public TTextureFixture {
 protected:
  void SetUp() override {
    TTextureFixture::SetUp();
    image_ = TTexture::Create(4, 2, false, kTextureDefault);
    ASSERT_NE(image_, nullptr);
    FillImage(*image_, Image());
    // The same image stored turned counter-clockwise, as an atlas stores it: logical (x, y) at (y, 3 - x).
    turnedStore_ = TTexture::Create(2, 4, false, kTextureDefault);
    std::vector<uint32_t> turned(8);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) turned[(3 - x) * 2 + y] = Texel(x, y);
    FillImage(*turnedStore_, turned);
    turned_ = TProxyTexture::Create("turned", TRect(0, 0, 2, 4), turnedStore_, true);
  }

  void Draw(const std::function<void()>& draw) {
    ClearScreen(kBackground);
    recording_->ClearCalls();
    ASSERT_TRUE(Begin2dFrame());
    draw();
    End2dFrame();
  }

  std::shared_ptr<TTexture> image_;
  std::shared_ptr<TTexture> turnedStore_;
  std::shared_ptr<TTexture> turned_;
};

// Centred on (8, 8) the image covers [6, 10) x [7, 9); flips mirror it within that box.
TEST_F(TextureDraw, FlipsAndStoredTurnsReproduceTheTexelsExactly) {
  const struct {
    int32_t flags;
    std::function<uint32_t(int, int)> texel;
  } flips[] = {
      {0, [](int x, int y) { return Texel(x - 6, y - 7); }},
      {kFlipHorizontal, [](int x, int y) { return Texel(9 - x, y - 7); }},
      {kFlipVertical, [](int x, int y) { return Texel(x - 6, 8 - y); }},
      {kFlipHorizontal | kFlipVertical, [](int x, int y) { return Texel(9 - x, 8 - y); }},
  };
  for (const std::shared_ptr<TTexture>& texture : {image_, turned_}) {
    for (const auto& flip : flips) {
      SCOPED_TRACE(::testing::Message() << (texture == turned_ ? "stored turned" : "plain") << ", flags "
                                        << flip.flags);
      Draw([&] { texture->Draw(TDrawParams(TVec2(8, 8), 1.0f, 1.0f, flip.flags)); });
      ExpectScreen(TRect(6, 7, 10, 9), flip.texel, kBackground);
    }
  }
}

// A quarter turn clockwise about (8, 8): the image stands 2 wide and 4 high, its top row on the right.
TEST_F(TextureDraw, DrawSpriteTurnsAboutItsPosition) {
  for (const std::shared_ptr<TTexture>& texture : {image_, turned_}) {
    SCOPED_TRACE(texture == turned_ ? "stored turned" : "plain");
    Draw([&] { texture->DrawSprite(8, 8, 1.0f, 1.0f, std::numbers::pi_v<float> / 2, 0); });
    ExpectScreen(TRect(7, 6, 9, 10), [](int x, int y) { return Texel(y - 6, 8 - x); }, kBackground);
  }
}

TEST_F(TextureDraw, ASourceRectangleOfAStoredTurnedImageShowsTheSameTexels) {
  for (const std::shared_ptr<TTexture>& texture : {image_, turned_}) {
    SCOPED_TRACE(texture == turned_ ? "stored turned" : "plain");
    TDrawParams params(TVec2(8, 8), 1.0f, 1.0f, kUseSourceRect);
    params.sourceRect = TRect(2, 0, 4, 2);  // the right two columns
    Draw([&] { texture->Draw(params); });
    ExpectScreen(TRect(7, 7, 9, 9), [](int x, int y) { return Texel(x - 5, y - 7); }, kBackground);
  }
}

TEST_F(TextureDraw, OpacityIsRoundedAndABlendModeLastsOneDraw) {
  Draw([&] { image_->Draw(TDrawParams(TVec2(8, 8), 0.5f, 1.0f, 0)); });
  const std::vector<video::RecordedCall> calls = recording_->CallsNamed("DrawPrimitiveUP");
  ASSERT_FALSE(calls.empty());
  TColorVertex vertex;
  ASSERT_GE(calls[0].vertices.size(), sizeof(vertex));
  std::memcpy(&vertex, calls[0].vertices.data(), sizeof(vertex));
  EXPECT_EQ(vertex.color, 0x80FFFFFFu);  // 127.5 rounds up

  // Additive for this draw only: the background shows through, and the effect keeps its mode.
  ClearScreen(0xFF202020u);
  ASSERT_TRUE(Begin2dFrame());
  TDrawParams additive(TVec2(8, 8), 1.0f, 1.0f, 0);
  additive.blendMode = kBlendAdditiveAlpha;
  image_->Draw(additive);
  EXPECT_EQ(renderer_->Get2dEffect()->GetBlendMode(), kBlendNormal);
  End2dFrame();
  EXPECT_EQ(PixelAt(6, 7), Texel(0, 0) + 0x202020u);
}

TEST_F(TextureDraw, DrawSpriteNeedsA2dBlockAndCanForceNormalBlending) {
  ClearScreen(kBackground);
  image_->DrawSprite(8, 8, 1.0f, 1.0f, 0.0f, 0);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(options_.width * options_.height, kBackground));

  SetSetting("fixdrawsprite", "1");
  ClearScreen(0xFF202020u);
  ASSERT_TRUE(Begin2dFrame());
  renderer_->Get2dEffect()->SetBlendMode(kBlendAdditiveAlpha);
  image_->DrawSprite(8, 8, 1.0f, 1.0f, 0.0f, 0);
  End2dFrame();
  EXPECT_EQ(PixelAt(6, 7), Texel(0, 0));
}

TEST_F(TextureDraw, TexturesWithoutDevicePixelsDrawNothing) {
  UseFiles({{"rgb.png", EncodeRgbaPng(4, 2, Image())}});
  // No format to make a device texture in: the file loads, but there is nothing to draw with.
  TDxTextureData::SetTextureFormats({});
  const std::shared_ptr<TSurfaceTexture> deviceless = TSurfaceTexture::Get("rgb.png", true);
  ASSERT_NE(deviceless, nullptr);
  EXPECT_EQ(deviceless->GetData()->GetDeviceTexture(), nullptr);
  Draw([&] {
    deviceless->Draw(TDrawParams(TVec2(8, 8), 1.0f, 1.0f, 0));
    TNullTexture::GetInstance()->Draw(TDrawParams(TVec2(8, 8), 1.0f, 1.0f, 0));
  });
  EXPECT_EQ(DrawCalls(), 0u);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(options_.width * options_.height, kBackground));
}

TEST_F(TextureDraw, SoftwareCullingSkipsQuadsOutsideTheClipRectangle) {
  SetSetting("softwaretextureculling", "1");
  Draw([&] {
    image_->Draw(TDrawParams(TVec2(-20, 8), 1.0f, 1.0f, 0));
    image_->Draw(TDrawParams(TVec2(8, 90), 1.0f, 1.0f, 0));
  });
  EXPECT_EQ(DrawCalls(), 0u);
  // Touching the clip rectangle's edge counts as inside.
  Draw([&] { image_->Draw(TDrawParams(TVec2(-2, 8), 1.0f, 1.0f, 0)); });
  EXPECT_EQ(DrawCalls(), 1u);
}

}  // namespace
}  // namespace TS50
