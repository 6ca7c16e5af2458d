// Mipmapping on stage 0: the level of detail from the texture-coordinate derivatives, the mip filters,
// the most detailed level, the bias, automatic sub-levels, and the specialised 2D path standing aside
// for minified draws.
#include <bit>
#include <cmath>
#include <set>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// One solid colour a level: 8 x 8 red, 4 x 4 green, 2 x 2 blue, 1 x 1 white.
constexpr D3DCOLOR kLevelColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

IDirect3DTexture9* MakeLevelTexture(TestDevice& device) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(D3D_OK, device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  EXPECT_EQ(4u, texture->GetLevelCount());
  for (UINT level = 0; level < 4; ++level) {
    const UINT side = 8u >> level;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, 0));
    for (UINT y = 0; y < side; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < side; ++x) row[x] = kLevelColours[level];
    }
    texture->UnlockRect(level);
  }
  return texture;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double f) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double value = ((a >> shift) & 0xFF) * (1.0 - f) + ((b >> shift) & 0xFF) * f;
    out |= static_cast<std::uint32_t>(std::floor(value + 0.5)) << shift;
  }
  return out;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

struct Case {
  const char* name;
  float side;  // the quad's size in pixels: the 8-texel texture shrinks by 8 / side
  DWORD mipFilter;
  DWORD maxMipLevel;
  float bias;
  std::uint32_t expected;
};

TEST(Mipmaps, LevelsFollowTheFootprintAndTheSamplerStates) {
  const double lod3 = std::log2(8.0 / 3.0);  // a 3-pixel quad: between levels 1 and 2
  const Case cases[] = {
      {"quarter size, point", 2, D3DTEXF_POINT, 0, 0.0f, kLevelColours[2]},
      {"quarter size, linear", 2, D3DTEXF_LINEAR, 0, 0.0f, kLevelColours[2]},
      {"quarter size, no mip filter", 2, D3DTEXF_NONE, 0, 0.0f, kLevelColours[0]},
      {"three pixels, point", 3, D3DTEXF_POINT, 0, 0.0f, kLevelColours[1]},
      {"three pixels, linear", 3, D3DTEXF_LINEAR, 0, 0.0f, Mix(kLevelColours[1], kLevelColours[2], lod3 - 1.0)},
      {"magnified", 16, D3DTEXF_LINEAR, 0, 0.0f, kLevelColours[0]},
      {"most detailed level 3", 2, D3DTEXF_POINT, 3, 0.0f, kLevelColours[3]},
      {"most detailed level 1, magnified", 16, D3DTEXF_POINT, 1, 0.0f, kLevelColours[1]},
      {"bias +1", 2, D3DTEXF_POINT, 0, 1.0f, kLevelColours[3]},
      {"bias -1", 2, D3DTEXF_POINT, 0, -1.0f, kLevelColours[1]},
  };
  for (const Case& c : cases) {
    for (bool fast : kBothPaths) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << PathName(fast));
      TestDevice device(16, 16);
      device.Prepare2d(kBlack, fast);
      IDirect3DTexture9* texture = MakeLevelTexture(device);
      device->SetTexture(0, texture);
      device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
      device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxMipLevel);
      device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, std::bit_cast<DWORD>(c.bias));
      ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0, 0, c.side, c.side, kWhite)));
      const std::uint32_t pixel = device.Pixels()[0];
      EXPECT_TRUE(Near(c.expected | 0xFF000000u, pixel)) << std::hex << pixel << " for " << c.expected;
      device->SetTexture(0, nullptr);
      texture->Release();
    }
  }
}

// A 4 x 4 checker of black and white texels: its automatic level 1 is the mean, grey 128; after level 0
// changes the sub-levels follow.
TEST(Mipmaps, AutomaticSubLevelsAreBoxFilteredAndRebuiltAfterLevelZeroChanges) {
  TestDevice device(8, 8);
  device.Prepare2d(kBlack, false);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                          nullptr));
  EXPECT_EQ(1u, texture->GetLevelCount());
  auto fill = [&](auto texelAt) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (UINT y = 0; y < 4; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < 4; ++x) row[x] = texelAt(x, y);
    }
    texture->UnlockRect(0);
  };
  fill([](UINT x, UINT y) { return ((x + y) & 1) != 0 ? kWhite : kBlack; });
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0, 0, 2, 2, kWhite)));
  EXPECT_EQ(0xFF808080u, device.Pixels()[0]);
  fill([](UINT, UINT) { return 0xFF00FF00u; });
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0, 0, 2, 2, kWhite)));
  EXPECT_EQ(0xFF00FF00u, device.Pixels()[0]);
  device->SetTexture(0, nullptr);
  texture->Release();
}

// Perspective: a floor receding into the distance reads coarser levels row by row.
TEST(Mipmaps, LevelOfDetailIsPerPixel) {
  TestDevice device(16, 16);
  device.Prepare2d(kBlack, false);
  IDirect3DTexture9* texture = MakeLevelTexture(device);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  // rhw falls from 1 at the bottom to 1/16 at the top, with the texture repeated along the way.
  const ScreenVertex corners[4] = {{0, 0, 0.5f, 1.0f / 16, kWhite, 0, 0},
                                   {16, 0, 0.5f, 1.0f / 16, kWhite, 4.0f / 16, 0},
                                   {16, 16, 0.5f, 1.0f, kWhite, 4, 8},
                                   {0, 16, 0.5f, 1.0f, kWhite, 0, 8}};
  ASSERT_EQ(D3D_OK, device.DrawTriangles(QuadTriangles(corners)));
  const std::vector<std::uint32_t> pixels = device.Pixels();
  std::set<std::uint32_t> seen;
  for (UINT row = 0; row < 16; ++row) seen.insert(pixels[row * 16 + 8]);
  EXPECT_GE(seen.size(), 3u);
  EXPECT_EQ(kLevelColours[3] | 0xFF000000u, pixels[0 * 16 + 8]);  // the far rows read the 1 x 1 level
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
}  // namespace TS50::video::testing
