// Texture sampling: 1:1 reproduction with point and bilinear filtering, bilinear weights, addressing modes,
// unbound stages and formats without alpha.
#include "sys/video/software/raster/texture_sampler.h"
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

const std::vector<std::uint32_t> kTexels4x4 = {
    0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0,  //
    0x7F0A0B0C, 0xFFFFFFFF, 0x01020304, 0xC0C1C2C3,  //
    0xFF000000, 0x10FF0000, 0x2000FF00, 0x300000FF,  //
    0x40FFFF00, 0x5000FFFF, 0x60FF00FF, 0x70707070,
};

// The texture is drawn opaque (blending off) and its colour and alpha selected unchanged, so the target
// (A8R8G8B8) receives the sampled texels as they are.
void UseTextureOnly(TestDevice& device) {
  device.Use2dStates();
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

TEST(TextureSampling, FourByFourTextureDrawnOneToOneReproducesItsTexels) {
  for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    for (bool sprite : kBothPaths) {
      TestDevice device(6, 6, D3DFMT_A8R8G8B8);
      device->SetFastPathsEnabled(sprite);  // sprites through the specialised path, screen quads through the general
      UseTextureOnly(device);
      device.SetFilter(filter);
      IDirect3DTexture9* texture = device.MakeTexture(4, 4, kTexels4x4);
      device->SetTexture(0, texture);
      device.ClearTarget(0);
      if (sprite) {
        device.Use2dProjection(6, 6);
        ASSERT_EQ(D3D_OK, device.DrawTriangles(SpriteQuad(1, 2, 5, 6, 0xFFFFFFFF)));
      } else {
        ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0.5f, 1.5f, 4.5f, 5.5f, 0xFFFFFFFF)));
      }
      const std::vector<std::uint32_t> pixels = device.Pixels();
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          EXPECT_EQ(kTexels4x4[y * 4 + x], pixels[(y + 2) * 6 + x + 1])
              << "texel " << x << "," << y << " filter " << filter << (sprite ? " sprite" : " screen");
        }
      }
      EXPECT_EQ(0u, pixels[0]) << "outside the quad";
      device->SetTexture(0, nullptr);
      texture->Release();
    }
  }
}

// A 2 x 1 texture (black, white) stretched over 4 pixels: pixel centres fall at 0.25, 0.75, 1.25 and 1.75
// texels, so the bilinear weights of the white texel are 0, 1/4, 3/4 and 1 (clamped at the ends).
TEST(TextureSampling, BilinearWeightsUseSevenBitFractions) {
  for (bool fast : kBothPaths) {
    TestDevice device(4, 1, D3DFMT_A8R8G8B8);
    device->SetFastPathsEnabled(fast);
    UseTextureOnly(device);
    device.SetFilter(D3DTEXF_LINEAR);
    IDirect3DTexture9* texture = device.MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF)));
    // 255 x 32/128 = 63.75 and 255 x 96/128 = 191.25, rounded from 14-bit weights: 64 and 191.
    EXPECT_EQ((std::vector<std::uint32_t>{0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}), device.Pixels())
        << PathName(fast);
    device->SetTexture(0, nullptr);
    texture->Release();
  }
}

TEST(TextureSampling, AddressModesMapTexelIndices) {
  struct Case {
    DWORD mode;
    int expected[8];  // indices -3 .. 4 on a texture of size 2
  };
  const Case cases[] = {
      {D3DTADDRESS_WRAP, {1, 0, 1, 0, 1, 0, 1, 0}},       {D3DTADDRESS_MIRROR, {1, 1, 0, 0, 1, 1, 0, 0}},
      {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 1, 1, 1, 1}},      {D3DTADDRESS_BORDER, {-1, -1, -1, 0, 1, -1, -1, -1}},
      {D3DTADDRESS_MIRRORONCE, {1, 1, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(c.expected[i], AddressTexel(i - 3, 2, c.mode)) << "mode " << c.mode << " index " << i - 3;
    }
  }
}

TEST(TextureSampling, WrapAndMirrorRepeatTheTextureAcrossAQuad) {
  struct Case {
    DWORD mode;
    std::vector<std::uint32_t> row;
  };
  const std::uint32_t a = 0xFF111111, b = 0xFF222222;
  const Case cases[] = {{D3DTADDRESS_WRAP, {a, b, a, b, a, b}},
                        {D3DTADDRESS_MIRROR, {a, b, b, a, a, b}},
                        {D3DTADDRESS_CLAMP, {a, b, b, b, b, b}}};
  for (const Case& c : cases) {
    TestDevice device(6, 1, D3DFMT_A8R8G8B8);
    UseTextureOnly(device);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    IDirect3DTexture9* texture = device.MakeTexture(2, 1, {a, b});
    device->SetTexture(0, texture);
    // u from 0 to 3: three copies of the 2-texel texture over 6 pixels.
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 5.5f, 0.5f, 0xFFFFFFFF, 0, 0, 3, 1)));
    EXPECT_EQ(c.row, device.Pixels()) << "mode " << c.mode;
    device->SetTexture(0, nullptr);
    texture->Release();
  }
}

TEST(TextureSampling, StageWithoutTextureReadsTheVertexColour) {
  TestDevice device(2, 1, D3DFMT_A8R8G8B8);
  device.Use2dStates();  // colour and alpha: texture x diffuse
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0x80C08040)));
  EXPECT_EQ((std::vector<std::uint32_t>{0x80C08040, 0x80C08040}), device.Pixels());
  // With the alpha taken from the texture factor, the alpha is the factor's while the colour stays the
  // vertex colour.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x20FFFFFF);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0x80C08040)));
  EXPECT_EQ(0x20C08040u, device.Pixels()[0]);
}

TEST(TextureSampling, ModulateMultipliesTextureByVertexColour) {
  TestDevice device(1, 1, D3DFMT_A8R8G8B8);
  device.Use2dStates();
  IDirect3DTexture9* texture = device.MakeTexture(1, 1, {0xFF80FF40});
  device->SetTexture(0, texture);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0x80FF8000)));
  // 0x80 x 0xFF / 255 = 0x80, 0xFF x 0x80 / 255 = 0x80, 0x40 x 0 = 0; alpha 0xFF x 0x80 / 255 = 0x80.
  EXPECT_EQ(0x80808000u, device.Pixels()[0]);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST(TextureSampling, OpaqueFormatReadsAlphaAsOneAndNewTexturesAreZero) {
  TestDevice device(2, 1, D3DFMT_A8R8G8B8);
  UseTextureOnly(device);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  device->SetTexture(0, texture);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF)));
  // Zero-filled texels of a format without alpha: black, opaque.
  EXPECT_EQ((std::vector<std::uint32_t>{0xFF000000, 0xFF000000}), device.Pixels());
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST(TextureSampling, SixteenBitFormatsAreWidenedForSampling) {
  SoftwareAdapterConfig adapter;
  adapter.textureFormats.push_back(D3DFMT_R5G6B5);
  TestDevice device(1, 1, D3DFMT_A8R8G8B8, adapter);
  UseTextureOnly(device);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(1, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr));
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
  *static_cast<std::uint16_t*>(locked.pBits) = (31 << 11) | (32 << 5) | 8;  // red 31, green 32, blue 8
  texture->UnlockRect(0);
  device->SetTexture(0, texture);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF)));
  // Fields widened by repeating their top bits: 31 -> 255, 32 (of 63) -> 130, 8 (of 31) -> 66.
  EXPECT_EQ(0xFFFF8242u, device.Pixels()[0]);
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
}  // namespace TS50::video::testing
