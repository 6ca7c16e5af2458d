// The specialised 2D path against the general path: same pixels for the same scenes, and the same
// arithmetic in the vector kernels as in the general pipeline.
#include <random>

#include "sys/video/software/raster/fragment_pipeline.h"
#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/span_kernels.h"
#include "sys/video/software/raster/texture_sampler.h"
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// Runs a check at every vector level this processor has, restoring the best one afterwards.
template <class Check>
void AtEveryVectorLevel(Check check) {
  for (int level = 0; level <= static_cast<int>(BestVectorLevel()); ++level) {
    SetVectorLevel(static_cast<VectorLevel>(level));
    SCOPED_TRACE(::testing::Message() << "vector level " << level);
    check();
  }
  SetVectorLevel(BestVectorLevel());
}

TEST(FastPathArithmetic, ShiftDivisionEqualsRoundedDivisionOverItsRange) {
  for (int x = 0; x <= 65025; ++x) ASSERT_EQ(Div255(x), Div255Shift(x)) << x;
}

TEST(FastPathArithmetic, VectorBilinearEqualsScalarBilinear) {
  AtEveryVectorLevel([] {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
      std::uint32_t c[4];
      for (std::uint32_t& texel : c) texel = static_cast<std::uint32_t>(random());
      const int fx = static_cast<int>(random() % 128);
      const int fy = static_cast<int>(random() % 128);
      ASSERT_EQ(BlendBilinear(c[0], c[1], c[2], c[3], fx, fy), BilinearTexel(c[0], c[1], c[2], c[3], fx, fy));
    }
  });
}

TEST(FastPathArithmetic, BilinearRowsEqualScalarBilinearForEveryLength) {
  AtEveryVectorLevel([] {
    std::mt19937 random(3);
    for (int count = 0; count <= 21; ++count) {  // whole groups and every remainder
      std::vector<std::uint32_t> top(count + 1), bottom(count + 1), out(count + 2, 0xDEADBEEF);
      for (std::uint32_t& texel : top) texel = static_cast<std::uint32_t>(random());
      for (std::uint32_t& texel : bottom) texel = static_cast<std::uint32_t>(random());
      const int fx = static_cast<int>(random() % 128), fy = static_cast<int>(random() % 128);
      const std::uint32_t fill = count % 2 == 0 ? 0xFF000000u : 0u;
      BilinearSpan(top.data(), bottom.data(), fill, fx, fy, out.data(), count);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(BlendBilinear(top[i] | fill, top[i + 1] | fill, bottom[i] | fill, bottom[i + 1] | fill, fx, fy),
                  out[i])
            << "length " << count << " pixel " << i;
      }
      EXPECT_EQ(0xDEADBEEFu, out[count]) << "nothing written past the row";
    }
  });
}

TEST(FastPathArithmetic, ScaledBilinearRowsEqualScalarBilinearForEveryLength) {
  AtEveryVectorLevel([] {
    std::mt19937 random(9);
    for (int count = 0; count <= 21; ++count) {
      constexpr int kTexels = 9;
      std::vector<std::uint32_t> top(kTexels), bottom(kTexels), out(count + 1, 0xDEADBEEF);
      for (std::uint32_t& texel : top) texel = static_cast<std::uint32_t>(random());
      for (std::uint32_t& texel : bottom) texel = static_cast<std::uint32_t>(random());
      std::vector<std::int32_t> left(count), right(count), fx(count);
      for (int i = 0; i < count; ++i) {
        left[i] = static_cast<std::int32_t>(random() % kTexels);
        right[i] = static_cast<std::int32_t>(random() % kTexels);
        fx[i] = static_cast<std::int32_t>(random() % 128);
      }
      const int fy = static_cast<int>(random() % 128);
      const std::uint32_t fill = count % 2 == 0 ? 0xFF000000u : 0u;
      BilinearColumnsSpan(top.data(), bottom.data(), fill, left.data(), right.data(), fx.data(), fy, out.data(), count);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(BlendBilinear(top[left[i]] | fill, top[right[i]] | fill, bottom[left[i]] | fill,
                                bottom[right[i]] | fill, fx[i], fy),
                  out[i])
            << "length " << count << " pixel " << i;
      }
      EXPECT_EQ(0xDEADBEEFu, out[count]) << "nothing written past the row";
    }
  });
}

TEST(FastPathArithmetic, FillWritesExactlyTheSpan) {
  AtEveryVectorLevel([] {
    for (int count = 0; count <= 19; ++count) {
      std::vector<std::uint32_t> row(count + 1, 7);
      FillSpan(row.data(), 0xFF102030, count);
      for (int i = 0; i < count; ++i) ASSERT_EQ(0xFF102030u, row[i]);
      EXPECT_EQ(7u, row[count]) << "length " << count;
    }
  });
}

TEST(FastPathArithmetic, SpanBlendEqualsGeneralBlendForEveryAlpha) {
  AtEveryVectorLevel([] {
    BlendSetup over;
    over.enabled = true;
    over.srcColor = over.srcAlpha = D3DBLEND_SRCALPHA;
    over.dstColor = over.dstAlpha = D3DBLEND_INVSRCALPHA;
    std::mt19937 random(11);
    std::vector<std::uint32_t> source(256 * 16), destination(256 * 16);
    for (std::size_t i = 0; i < source.size(); ++i) {
      source[i] = (random() & 0x00FFFFFF) | (static_cast<std::uint32_t>(i / 16) << 24);  // every alpha, 16 times
      destination[i] = random();
    }
    // An odd length leaves a partial group at the end; alpha test 1 and an opaque target exercise the masks.
    const int count = static_cast<int>(source.size()) - 3;
    std::vector<std::uint32_t> blended = destination;
    BlendSpanOver(blended.data(), source.data(), count, 1, 0xFF000000);
    for (int i = 0; i < count; ++i) {
      const Channels s = UnpackColor(source[i]);
      Channels d = UnpackColor(destination[i]);
      d[kAlpha] = 255;
      std::uint32_t expected = destination[i];
      if (s[kAlpha] >= 1) expected = PackColor(BlendColors(over, s, d)) | 0xFF000000;
      ASSERT_EQ(expected, blended[i]) << i;
    }
    for (std::size_t i = count; i < source.size(); ++i) ASSERT_EQ(destination[i], blended[i]) << "past the span";
  });
}

TEST(FastPathArithmetic, SpanModulateEqualsColourProducts) {
  AtEveryVectorLevel([] {
    std::mt19937 random(5);
    std::vector<std::uint32_t> texels(1003);
    for (std::uint32_t& texel : texels) texel = static_cast<std::uint32_t>(random());
    const Channels multiplier{17, 255, 128, 0};
    const Channels addend{0, 0, 0, 99};
    std::vector<std::uint32_t> out = texels;
    ModulateSpan(out.data(), out.data(), static_cast<int>(out.size()), multiplier, addend);  // in place
    for (std::size_t i = 0; i < texels.size(); ++i) {
      const Channels in = UnpackColor(texels[i]);
      const Channels expected{MulColor(in[0], 17), in[1], MulColor(in[2], 128), 99};
      ASSERT_EQ(PackColor(expected), out[i]) << i;
    }
  });
}

// A scene of sprites drawn with a set of states; the same scene must give the same pixels with the
// specialised path on and off.
struct SceneStates {
  D3DFORMAT target;
  D3DTEXTUREFILTERTYPE filter;
  bool blend;
  DWORD alphaRef;   // 0: alpha test off
  bool sprites;     // through the 2D projection rather than pre-transformed
  bool coloured;    // vertex colours other than white
  bool fractional;  // positions and sizes off the pixel grid
  bool scissor;
  bool textured;
};

std::vector<std::uint32_t> RandomTexels(std::mt19937& random, std::size_t count) {
  std::vector<std::uint32_t> texels(count);
  for (std::uint32_t& texel : texels) {
    texel = random();
    if (random() % 4 == 0) texel &= 0x00FFFFFF;  // plenty of fully transparent texels
  }
  return texels;
}

std::vector<std::uint32_t> DrawScene(const SceneStates& states, bool fastPaths, RasterStatistics* statistics) {
  constexpr UINT kWidth = 97, kHeight = 61;
  TestDevice device(kWidth, kHeight, states.target);
  device->SetFastPathsEnabled(fastPaths);
  device.Use2dStates();
  device.SetFilter(states.filter);
  device.Use2dProjection(kWidth, kHeight);
  if (states.blend) device.UseNormalBlending();
  if (states.alphaRef != 0) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, states.alphaRef);
  }
  if (states.scissor) {
    const RECT scissor{7, 5, 81, 50};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  }
  std::mt19937 random(1234);
  device.ClearTarget(0x80402010);
  IDirect3DTexture9* texture = device.MakeTexture(13, 7, RandomTexels(random, 13 * 7));
  if (states.textured) device->SetTexture(0, texture);

  std::uniform_real_distribution<float> position(-12.0f, 100.0f);
  std::uniform_real_distribution<float> size(1.0f, 40.0f);
  std::uniform_real_distribution<float> texCoord(-0.3f, 1.3f);
  std::vector<ScreenVertex> screen;
  std::vector<SpriteVertex> sprite;
  for (int i = 0; i < 60; ++i) {
    float x = position(random), y = position(random), w = size(random), h = size(random);
    if (!states.fractional) {
      x = std::floor(x);
      y = std::floor(y);
      w = std::floor(w);
      h = std::floor(h);
    }
    const D3DCOLOR color = states.coloured ? static_cast<D3DCOLOR>(random()) : 0xFFFFFFFF;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (i % 3 == 1) {  // part of the texture, possibly beyond its edges
      u0 = texCoord(random);
      u1 = texCoord(random);
      v0 = texCoord(random);
      v1 = texCoord(random);
    } else if (i % 3 == 2) {  // one texel per pixel
      w = 13;
      h = 7;
      if (i % 12 == 2) {  // rows running past the bottom edge, clamped there
        v0 = 0.5f;
        v1 = 1.5f;
      } else if (i % 12 == 8) {  // every row above the top edge, all clamped to texel row 0
        v0 = -1.0f;
        v1 = 0.0f;
      }
    }
    for (const ScreenVertex& v : ScreenQuad(x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, color, u0, v0, u1, v1)) {
      screen.push_back(v);
    }
    for (const SpriteVertex& v : SpriteQuad(x, y, x + w, y + h, color, u0, v0, u1, v1)) sprite.push_back(v);
  }
  if (states.sprites) {
    EXPECT_EQ(D3D_OK, device.DrawTriangles(sprite));
  } else {
    EXPECT_EQ(D3D_OK, device.DrawTriangles(screen));
  }
  device->SetTexture(0, nullptr);
  texture->Release();
  *statistics = device->GetRasterStatistics();
  return device.Pixels();
}

TEST(FastPath, DrawsTheSamePixelsAsTheGeneralPath) {
  std::vector<SceneStates> scenes;
  for (D3DFORMAT target : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      for (bool blend : {false, true}) {
        for (bool fractional : {false, true}) {
          const bool variant = fractional == blend;
          scenes.push_back({target, filter, blend, variant ? 1u : 0u, !variant, variant, fractional, !variant, true});
        }
      }
    }
  }
  scenes.push_back({D3DFMT_A8R8G8B8, D3DTEXF_POINT, true, 128, true, true, true, true, false});
  scenes.push_back({D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, true, 0, false, true, false, false, false});
  // Opaque solid fills, with and without an alpha test that rejects some colours outright.
  scenes.push_back({D3DFMT_A8R8G8B8, D3DTEXF_POINT, false, 0, true, true, false, true, false});
  scenes.push_back({D3DFMT_X8R8G8B8, D3DTEXF_POINT, false, 128, false, true, true, false, false});
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    RasterStatistics general;
    const std::vector<std::uint32_t> generalPixels = DrawScene(scenes[i], false, &general);
    AtEveryVectorLevel([&] {
      RasterStatistics fast;
      const std::vector<std::uint32_t> fastPixels = DrawScene(scenes[i], true, &fast);
      // Every visible quad is axis-aligned with one colour, so all of them take the specialised path.
      EXPECT_GT(fast.fastRectangles, 20u) << "scene " << i;
      EXPECT_EQ(0u, fast.generalTriangles) << "scene " << i;
      EXPECT_EQ(0u, general.fastRectangles) << "scene " << i;
      ASSERT_EQ(generalPixels.size(), fastPixels.size());
      std::size_t differences = 0;
      for (std::size_t p = 0; p < fastPixels.size(); ++p) differences += fastPixels[p] != generalPixels[p] ? 1 : 0;
      EXPECT_EQ(0u, differences) << "scene " << i;
    });
  }
}

// Particle quads are indexed (k, k+1, k+2, k+1, k+3, k+2): their triangles share the other diagonal.
TEST(FastPath, IndexedQuadsWithTheOtherDiagonalAlsoTakeIt) {
  std::vector<std::uint32_t> results[2];
  for (int pass = 0; pass < 2; ++pass) {
    TestDevice device(16, 16, D3DFMT_A8R8G8B8);
    device->SetFastPathsEnabled(pass == 0);
    device.Use2dStates();
    device.UseNormalBlending();
    device.ClearTarget(0xFF203040);
    const std::vector<ScreenVertex> corners = {{1.5f, 2.5f, 0, 1, 0x80FFFFFF, 0, 0},
                                               {9.5f, 2.5f, 0, 1, 0x80FFFFFF, 1, 0},
                                               {1.5f, 12.5f, 0, 1, 0x80FFFFFF, 0, 1},
                                               {9.5f, 12.5f, 0, 1, 0x80FFFFFF, 1, 1}};
    const std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    device->SetFVF(kScreenFvf);
    device->BeginScene();
    ASSERT_EQ(D3D_OK, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                                     corners.data(), sizeof(ScreenVertex)));
    device->EndScene();
    EXPECT_EQ(pass == 0 ? 1u : 0u, device->GetRasterStatistics().fastRectangles);
    results[pass] = device.Pixels();
  }
  EXPECT_EQ(results[1], results[0]);
}

// Untextured triangles of any shape with a colour per vertex: the span path against the general one,
// for each way of writing it takes and a few it must leave alone.
TEST(FastPath, ShadedTrianglesDrawTheSamePixelsAsTheGeneralPath) {
  struct Case {
    D3DFORMAT target;
    bool blend;
    DWORD alphaRef;
    bool flat;
    bool scissor;
    DWORD destBlend;  // with blending: the destination factor
    bool expectFast;
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, false, 0, false, false, D3DBLEND_INVSRCALPHA, true},
      {D3DFMT_A8R8G8B8, false, 100, false, true, D3DBLEND_INVSRCALPHA, true},
      {D3DFMT_A8R8G8B8, true, 0, false, false, D3DBLEND_INVSRCALPHA, true},
      {D3DFMT_X8R8G8B8, true, 1, true, true, D3DBLEND_INVSRCALPHA, true},
      {D3DFMT_A8R8G8B8, true, 0, false, false, D3DBLEND_ONE, false},  // additive: general path
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const Case& test = cases[c];
    std::vector<std::uint32_t> pixels[2];
    RasterStatistics statistics[2];
    for (int pass = 0; pass < 2; ++pass) {
      constexpr UINT kWidth = 83, kHeight = 67;
      TestDevice device(kWidth, kHeight, test.target);
      device->SetFastPathsEnabled(pass == 0);
      device.Use2dStates();
      device.Use2dProjection(kWidth, kHeight);
      device->SetRenderState(D3DRS_SHADEMODE, test.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
      if (test.blend) {
        device.UseNormalBlending();
        device->SetRenderState(D3DRS_DESTBLEND, test.destBlend);
      }
      if (test.alphaRef != 0) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetRenderState(D3DRS_ALPHAREF, test.alphaRef);
      }
      if (test.scissor) {
        const RECT scissor{5, 9, 70, 51};
        device->SetScissorRect(&scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
      }
      device.ClearTarget(0x80402010);
      std::mt19937 random(77);
      std::uniform_real_distribution<float> position(-20.0f, 100.0f);
      std::vector<SpriteVertex> triangles;
      for (int i = 0; i < 40 * 3; ++i) {
        triangles.push_back({position(random), position(random), 0.1f, static_cast<D3DCOLOR>(random()), 0, 0});
      }
      ASSERT_EQ(D3D_OK, device.DrawTriangles(triangles));
      statistics[pass] = device->GetRasterStatistics();
      pixels[pass] = device.Pixels();
    }
    EXPECT_EQ(pixels[1], pixels[0]) << "case " << c;
    EXPECT_EQ(test.expectFast, statistics[0].fastTriangles > 20u) << "case " << c;
    EXPECT_EQ(0u, statistics[1].fastTriangles + statistics[1].fastRectangles) << "case " << c;
  }
}

TEST(FastPath, StatesItCannotRepresentFallBackToTheGeneralPath) {
  TestDevice device(8, 8);
  device.Use2dStates();
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);  // additive
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0.5f, 0.5f, 4.5f, 4.5f, 0x80FFFFFF)));
  EXPECT_EQ(0u, device->GetRasterStatistics().fastRectangles);
  EXPECT_EQ(2u, device->GetRasterStatistics().generalTriangles);
}

}  // namespace
}  // namespace TS50::video::testing
