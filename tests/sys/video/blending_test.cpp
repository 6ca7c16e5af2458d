// Blending as the renderer's blend modes set it, separate alpha blending, the alpha test and write masks.
#include <cmath>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// The device states the renderer's back end sets for each of its blend modes (0 normal, 1 opaque,
// 2 additive, 3 subtractive, 4 multiplicative, 5 copy, 6 accumulate alpha): a copy of
// TRendererImpl::ApplyBlendMode (core/render/d3d9/renderer_impl_state.cpp) on adapters that blend alpha
// separately. It is kept apart because the device lies below the renderer: these tests show the device
// blending right for exactly these states, with no renderer, state cache or adapter quirks in between.
// That the renderer sets the same states is checked by its own tests (BlendModesSetTheirDeviceStates in
// tests/core/render/d3d9/renderer_impl_state_test.cpp); change both tables together.
void ApplyRendererBlendMode(TestDevice& device, int mode, bool writeColor, bool writeAlpha) {
  auto rs = [&](D3DRENDERSTATETYPE state, DWORD value) { device->SetRenderState(state, value); };
  rs(D3DRS_SRCBLENDALPHA, writeAlpha ? D3DBLEND_ONE : D3DBLEND_ZERO);
  rs(D3DRS_DESTBLENDALPHA, writeAlpha ? D3DBLEND_ZERO : D3DBLEND_ONE);
  if (!writeColor) {
    rs(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(D3DRS_ALPHABLENDENABLE, 1);
  }
  struct ModeStates {
    DWORD separate, blend, src, dest;
  };
  static constexpr ModeStates kModes[] = {
      {0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {0, 0, 0, 0},
      {0, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE},         {0, 1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
      {0, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {1, 1, D3DBLEND_ONE, D3DBLEND_ZERO},
  };
  if (mode <= 5) {
    rs(D3DRS_SEPARATEALPHABLENDENABLE, kModes[mode].separate);
    rs(D3DRS_ALPHABLENDENABLE, kModes[mode].blend);
    if (kModes[mode].blend != 0) {
      rs(D3DRS_SRCBLEND, kModes[mode].src);
      rs(D3DRS_DESTBLEND, kModes[mode].dest);
    }
  } else {
    rs(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    rs(D3DRS_ALPHABLENDENABLE, 1);
    rs(D3DRS_SRCBLEND, writeColor ? D3DBLEND_SRCALPHA : D3DBLEND_ZERO);
    rs(D3DRS_DESTBLEND, writeColor ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    rs(D3DRS_SRCBLENDALPHA, writeAlpha ? D3DBLEND_ONE : D3DBLEND_ZERO);
    rs(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
  }
  rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  const bool alphaFromFactor = mode == 1 || mode == 3;
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaFromFactor ? D3DTA_TFACTOR : D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaFromFactor || mode == 5 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
}

// Background and source colours as (red, green, blue, alpha).
constexpr double kDst[4] = {200, 100, 50, 100};
constexpr double kSrc[4] = {64, 255, 0, 128};
constexpr D3DCOLOR kDstColor = 0x64C86432;
constexpr D3DCOLOR kSrcColor = 0x8040FF00;

double Over(int c) { return kSrc[c] * kSrc[3] / 255 + kDst[c] * (255 - kSrc[3]) / 255; }

TEST(Blending, RendererBlendModesOverAKnownBackground) {
  struct Case {
    const char* name;
    int mode;
    bool writeColor;
    bool writeAlpha;
    double expected[4];  // red, green, blue, alpha
  };
  const double a = kSrc[3] / 255;
  const Case cases[] = {
      {"normal", 0, true, true, {Over(0), Over(1), Over(2), Over(3)}},
      {"opaque", 1, true, true, {64, 255, 0, 255}},
      {"additive", 2, true, true, {64 * a + 200, std::min(255.0, 255 * a + 100), 50, std::min(255.0, 128 * a + 100)}},
      {"subtractive", 3, true, true, {200 * (1 - 64 / 255.0), 0, 50, 0}},
      {"multiplicative", 4, true, true, {200 * 64 / 255.0, 100, 0, 100 * a}},
      {"copy", 5, true, true, {64, 255, 0, 128}},
      {"copy keeping alpha", 5, true, false, {64, 255, 0, 100}},
      {"accumulate", 6, true, true, {Over(0), Over(1), Over(2), 228}},
      {"accumulate keeping alpha", 6, true, false, {Over(0), Over(1), Over(2), 100}},
      {"accumulate alpha only", 6, false, true, {200, 100, 50, 228}},
  };
  for (const Case& c : cases) {
    TestDevice device(2, 2, D3DFMT_A8R8G8B8);
    device.Prepare2d(kDstColor);
    ApplyRendererBlendMode(device, c.mode, c.writeColor, c.writeAlpha);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 1.5f, 1.5f, kSrcColor)));
    const Channels actual = UnpackColor(device.Pixels()[3]);
    const int order[4] = {kRed, kGreen, kBlue, kAlpha};
    for (int i = 0; i < 4; ++i) {
      // Exact where the arithmetic is exact, within one step where it rounds.
      const double expected = c.expected[i];
      const double tolerance = std::fabs(expected - std::round(expected)) < 1e-9 ? 0.0 : 1.0;
      EXPECT_LE(std::fabs(actual[order[i]] - expected), tolerance)
          << c.name << " channel "
          << "RGBA"[i] << ": " << actual[order[i]] << " expected " << expected;
    }
  }
}

TEST(Blending, AlphaTestAtReferenceOneSkipsTransparentTexels) {
  TestDevice device(3, 1, D3DFMT_A8R8G8B8);
  device.Prepare2d(0x12345678);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  device->SetRenderState(D3DRS_ALPHAREF, 1);
  IDirect3DTexture9* texture = device.MakeTexture(3, 1, {0x00FF0000, 0x0100FF00, 0xFF0000FF});
  device->SetTexture(0, texture);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 2.5f, 0.5f, 0xFFFFFFFF)));
  EXPECT_EQ((std::vector<std::uint32_t>{0x12345678, 0x0100FF00, 0xFF0000FF}), device.Pixels());
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST(Blending, WriteMaskKeepsDisabledChannels) {
  TestDevice device(1, 1, D3DFMT_A8R8G8B8);
  device.Prepare2d(0x11223344);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0xAABBCCDD)));
  EXPECT_EQ(0xAABB3344u, device.Pixels()[0]);
}

TEST(Blending, TargetWithoutAlphaReadsDestinationAlphaAsOne) {
  TestDevice device(1, 1, D3DFMT_X8R8G8B8);
  device.Prepare2d(0x00000000);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0x10406080)));
  EXPECT_EQ(0xFF406080u, device.Pixels()[0]);  // the unused byte always reads back as 0xFF
}

}  // namespace
}  // namespace TS50::video::testing
