// What the renderer draws, read back from the software device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

using RendererPixels = TRenderFixture;

// The 2D projection maps one unit onto one pixel from the viewport's origin; a viewport partly off the
// target keeps its origin: viewport (10, 10) is screen (2, 2).
TEST_F(RendererPixels, The2dProjectionMapsUnitsOntoPixelsFromTheViewportOrigin) {
  struct Case {
    const char* name;
    std::optional<TRect> viewport;  // none: the one the shell set
    TRect covered;
  };
  // The quad keeps the coordinates (10, 10) to (14, 14) in both cases, so only the viewport moves
  // the result: with its origin at -8, 10 - 8 gives 2 and 14 - 8 gives 6.
  const Case cases[] = {
      {"whole target", std::nullopt, TRect(10, 10, 14, 14)},
      {"partly off the target", TRect(-8, -8, 56, 56), TRect(2, 2, 6, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(0xFF000000u);
    if (c.viewport) renderer_->SetViewport(*c.viewport);
    ASSERT_TRUE(Begin2dFrame());
    DrawQuad(QuadFan(10, 10, 14, 14));
    End2dFrame();
    ExpectScreen(c.covered, 0xFFFFFFFFu, 0xFF000000u);
  }
}

// FillRect is placed relative to the viewport, so (0, 0, 4, 2) lands at (8, 8, 12, 10). The
// fraction of a channel is dropped: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives
// 0x3F. The half alpha is stored as it is and does not mix in the background.
TEST_F(RendererPixels, FillRectWritesColourAndAlphaExactly) {
  ClearScreen(0xFF102030u);
  renderer_->SetViewport(TRect(8, 8, 64, 64));
  ASSERT_TRUE(Begin2dFrame());
  renderer_->FillRect(TRect(0, 0, 4, 2), TColor(0.5f, 0.25f, 1.0f, 0.5f));
  End2dFrame();
  ExpectScreen(TRect(8, 8, 12, 10), 0x7F7F3FFFu, 0xFF102030u);
}

TEST_F(RendererPixels, FillRectIntoATextureWritesItsPixels) {
  const auto target = MakeTexture(4, 4, std::vector<uint32_t>(16, 0u));
  // The rectangle runs to x = 9 on a texture 4 wide, so the fill has to be clipped to columns 1 to
  // 3. Rows 1 and 2 are filled because the bottom edge, 3, is exclusive.
  renderer_->FillRect(TRect(1, 1, 9, 3), TColor(1.0f, 0.0f, 0.0f, 1.0f), target);
  uint32_t* pixels = nullptr;
  // The pitch counts texels, not bytes, since it is multiplied into an index on a uint32_t
  // pointer.
  int pitch = 0;
  ASSERT_TRUE(target->Lock(&pixels, &pitch, kLockReadOnly));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(pixels[y * pitch + x], x >= 1 && y >= 1 && y < 3 ? 0xFFFF0000u : 0u) << x << "," << y;
  target->Unlock();
}

// Source: vertex colour (1, 0.5, 0, 0.5), bytes (255, 127, 0, 127), over (128, 64, 32) with
// alpha 64. Expected bytes a, r, g, b within 1 where the blend rounds.
TEST_F(RendererPixels, EachBlendModeOverAKnownBackground) {
  struct Case {
    TBlendMode mode;
    bool writeColor;
    bool writeAlpha;
    int a, r, g, b;
  };
  // For red, normal blending gives 255 * 127/255 + 128 * 128/255, about 191. Additive adds the
  // weighted source to the background: 127 + 128 = 255. Subtractive scales the background by one
  // minus the source colour, so green is 64 * 128/255 = 32. Multiplicative scales it by the
  // source: 64 * 127/255 = 32. Accumulating alpha blends colour as normal does but sums alpha, 127
  // + 64 = 191. A channel whose writing is off keeps its background value.
  const Case cases[] = {
      {kBlendNormal, true, true, 95, 191, 95, 16},
      {kBlendOpaque, true, true, 255, 255, 127, 0},
      {kBlendAdditiveAlpha, true, true, 127, 255, 127, 32},
      {kBlendSubtractive, true, true, 0, 0, 32, 32},
      {kBlendMultiplicative, true, true, 32, 128, 32, 0},
      {kBlendCopy, true, true, 127, 255, 127, 0},
      {kBlendCopy, true, false, 64, 255, 127, 0},
      {kBlendAccumulateAlpha, true, true, 191, 191, 95, 16},
      {kBlendAccumulateAlpha, false, true, 191, 128, 64, 32},
  };
  const uint32_t source = TColor32(TColor(1.0f, 0.5f, 0.0f, 0.5f)).argb;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " colour " << c.writeColor << " alpha " << c.writeAlpha);
    ClearScreen(0x40804020u);
    ASSERT_TRUE(Begin2dFrame());
    T2dEffect& effect = *renderer_->Get2dEffect();
    // Mode and both write flags are set for each case, so no row depends on what the row before
    // left in the shared 2D effect.
    effect.SetBlendMode(c.mode);
    effect.SetWriteColor(c.writeColor);
    effect.SetWriteAlpha(c.writeAlpha);
    DrawQuad(QuadFan(0, 0, 4, 4, source));
    End2dFrame();
    const TColor32 pixel(PixelAt(1, 1));
    EXPECT_LE(std::abs(pixel.Alpha() - c.a), 1) << pixel.Alpha();
    EXPECT_LE(std::abs(pixel.Red() - c.r), 1) << pixel.Red();
    EXPECT_LE(std::abs(pixel.Green() - c.g), 1) << pixel.Green();
    EXPECT_LE(std::abs(pixel.Blue() - c.b), 1) << pixel.Blue();
    // This pixel lies outside the 4 x 4 quad and must keep the cleared value, alpha included.
    EXPECT_EQ(PixelAt(5, 5), 0x40804020u);
  }
}

// A chain is drawn pass by pass: white written normally, then a subtractive pass that turns it
// black. The last pass of one draw must not share a batch with the first pass of the next.
TEST_F(RendererPixels, EveryPassOfAChainKeepsItsOwnStateAcrossDraws) {
  // Over white the subtractive pass leaves 255 * (1 - 1) = 0. If that pass were batched under the
  // normal state of the next draw, the first quad would stay white.
  auto subtract = std::make_shared<TEffect>();
  subtract->SetBlendMode(kBlendSubtractive);
  subtract->IsDirty();  // nothing changes between the two draws
  ClearScreen(0xFF808080u);
  ASSERT_TRUE(Begin2dFrame());
  renderer_->Get2dEffect()->SetNext(subtract);
  DrawQuad(QuadFan(0, 0, 4, 4));
  DrawQuad(QuadFan(8, 0, 12, 4));
  // The 2D effect belongs to the renderer, so the extra pass is unlinked again before the block
  // closes.
  renderer_->Get2dEffect()->SetNext(nullptr);
  End2dFrame();
  // The mask drops alpha, as the claim here is about colour only.
  EXPECT_EQ(TColor32(PixelAt(1, 1)).argb & 0x00FFFFFFu, 0u);
  EXPECT_EQ(TColor32(PixelAt(9, 1)).argb & 0x00FFFFFFu, 0u);
  EXPECT_EQ(PixelAt(5, 1), 0xFF808080u);
}

TEST_F(RendererPixels, QuadsFromProxiesOfOneSheetDrawInOneBatch) {
  const auto sheet = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  // The proxies are listed in another order than the texels of the sheet, so a quad that ignored
  // its proxy's rectangle would show the wrong colour.
  const std::shared_ptr<TTexture> proxies[4] = {
      TProxyTexture::Create("tr", TRect(1, 0, 2, 1), sheet, false),
      TProxyTexture::Create("bl", TRect(0, 1, 1, 2), sheet, false),
      TProxyTexture::Create("br", TRect(1, 1, 2, 2), sheet, false),
      TProxyTexture::Create("tl", TRect(0, 0, 1, 1), sheet, false),
  };
  ClearScreen(0xFF000000u);
  ASSERT_TRUE(Begin2dFrame());
  // Each quad enlarges a single texel to 4 x 4 pixels. A linear filter would mix in the
  // neighbouring texels of the sheet.
  renderer_->Get2dEffect()->SetFilter(kFilterPoint);
  for (int i = 0; i < 4; ++i) {
    renderer_->Get2dEffect()->SetTexture(proxies[i]);
    const float x = static_cast<float>(i % 2 * 4);
    const float y = static_cast<float>(i / 2 * 4);
    DrawQuad(QuadFan(x, y, x + 4, y + 4));
  }
  End2dFrame();
  // Four different proxies are set, yet they resolve to one sheet, so neither the batch nor the
  // bound texture changes between quads.
  EXPECT_EQ(recording_->CountCalls("DrawPrimitiveUP"), 1u);
  EXPECT_EQ(recording_->CountCalls("SetTexture"), 1u);
  const uint32_t expected[4] = {0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u};
  for (int i = 0; i < 4; ++i) {
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx)
        EXPECT_EQ(PixelAt(i % 2 * 4 + dx, i / 2 * 4 + dy), expected[i]) << "quad " << i << " at " << dx << "," << dy;
  }
}

// The capture buffer has the capture texture's size; the copy starts at the letterbox offset and
// stays inside both the back buffer and the buffer.
TEST_F(RendererPixels, ScreenCaptureCopiesTheGameAreaFromTheLetterboxOffset) {
  // With this offset and a 32 x 32 root window, the area to copy is x 8 to 39 and y 4 to 35. The
  // window must be sized before the capture texture is set, because a texture of another size is
  // not accepted.
  host_.letterboxOffset = TPoint(8, 4);
  host_.rootWindowRect = TRect(0, 0, 32, 32);
  const auto capture = MakeTexture(32, 32, std::vector<uint32_t>(32 * 32, 0u));
  ClearScreen(0xFF000000u);
  // One-pixel markers: the first and last pixel of the area, and one diagonally just past it. A
  // copy shifted by a pixel would miss a corner or pick up the outside colour.
  const video::D3DRECT first = {8, 4, 9, 5};
  const video::D3DRECT last = {39, 35, 40, 36};
  const video::D3DRECT outside = {40, 36, 41, 37};
  software_->Clear(1, &first, video::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  software_->Clear(1, &last, video::D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  software_->Clear(1, &outside, video::D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  renderer_->SetCaptureTexture(capture);
  ASSERT_EQ(renderer_->GetCaptureTexture(), capture);
  // An empty frame is enough to carry out the capture, and drawing nothing in it leaves the
  // markers intact.
  ASSERT_TRUE(renderer_->BeginDraw());
  renderer_->EndDraw();
  EXPECT_EQ(renderer_->GetCaptureTexture(), nullptr);  // taken once

  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(capture->Lock(&pixels, &pitch, kLockReadOnly));
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  EXPECT_EQ(pixels[31 * pitch + 31], 0xFFFF0000u);
  // The neighbour of the first marker is still background, so the copy is neither stretched nor
  // smeared.
  EXPECT_EQ(pixels[1], 0xFF000000u);
  capture->Unlock();
}

TEST_F(RendererPixels, ACaptureTextureWithoutASurfaceStaysPending) {
  // The size matches the 64 x 64 root window, so this texture passes the size check and fails only
  // later, when its surface is asked for.
  const auto capture = TTestTexture::Make(nullptr, 64, 64, 64, 64);
  renderer_->SetCaptureTexture(MakeTexture(8, 8, std::vector<uint32_t>(64, 0u)));
  EXPECT_EQ(renderer_->GetCaptureTexture(), nullptr);  // not the root window's size
  renderer_->SetCaptureTexture(capture);
  // The second frame shows that a failed attempt does not use up the request: it is tried again
  // and logged again.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(renderer_->BeginDraw());
    renderer_->EndDraw();
    EXPECT_EQ(log_.Texts().back(), "Error getting the DX surface for a capture texture!");
  }
  EXPECT_EQ(renderer_->GetCaptureTexture(), capture);
}

}  // namespace
}  // namespace TS50
