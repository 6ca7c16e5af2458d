// The specialised 2D path against the general path: same pixels for the same scenes, and the same
// arithmetic in the vector kernels as in the general pipeline.
#include <random>

#include "sys/video/software/raster/fragment_pipeline.h"
#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/span_kernels.h"
#include "sys/video/software/raster/texture_sampler.h"
#include "sys/video/software/raster/triangle_setup.h"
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

// What the general pipeline makes of a source colour written as write says over a target pixel.
std::uint32_t GeneralWrite(std::uint32_t source, std::uint32_t target, const SpanWrite& write) {
  Channels s = UnpackColor(source);
  if (write.modulate) {
    for (int c = 0; c < 4; ++c) s[c] = MulColor(s[c], write.multiplier[c]) + write.addend[c];
  }
  if (s[kAlpha] < write.alphaRef) return target;
  if (!write.over) return PackColor(s) | write.orMask;
  BlendSetup over;
  over.enabled = true;
  over.srcColor = over.srcAlpha = D3DBLEND_SRCALPHA;
  over.dstColor = over.dstAlpha = D3DBLEND_INVSRCALPHA;
  return PackColor(BlendColors(over, s, UnpackColor(target))) | write.orMask;
}

// Every way a row is written: copied or blended, modulated or not, alpha tests passing all, some or
// none (256: a test of "greater than 255"), alpha forced or kept.
std::vector<SpanWrite> EveryWrite() {
  std::vector<SpanWrite> writes;
  for (bool over : {false, true}) {
    for (bool modulate : {false, true}) {
      for (int alphaRef : {0, 1, 128, 256}) {
        // A forced alpha with every test: a pixel the test rejects keeps the target's alpha.
        for (std::uint32_t orMask : {0u, 0xFF000000u}) {
          SpanWrite write;
          write.over = over;
          write.modulate = modulate;
          if (modulate) {
            write.multiplier = Channels{17, 255, 0, 128};
            write.addend = Channels{0, 0, 201, 0};
          }
          write.alphaRef = alphaRef;
          write.orMask = orMask;
          writes.push_back(write);
        }
      }
    }
  }
  return writes;
}

// Lengths of whole groups, every remainder and more than one buffer of the narrower levels.
constexpr int kRowLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 16, 17, 23, 31, 64, 70, 131};

std::uint32_t RandomPixel(std::mt19937& random) {
  const std::uint32_t pixel = static_cast<std::uint32_t>(random());
  switch (random() % 4) {
    case 0: return pixel | 0xFF000000u;  // opaque
    case 1: return pixel & 0x00FFFFFFu;  // transparent
    default: return pixel;
  }
}

TEST(FastPathArithmetic, RowWritesEqualTheGeneralPipelineForEveryWay) {
  AtEveryVectorLevel([] {
    std::mt19937 random(21);
    for (const SpanWrite& write : EveryWrite()) {
      for (int count : kRowLengths) {
        constexpr int kRows = 3;
        const int pitch = count + 5;
        std::vector<std::uint32_t> source(kRows * pitch), target(kRows * pitch);
        for (std::uint32_t& pixel : source) pixel = RandomPixel(random);
        // Runs of eight alike, so whole groups take the shortcuts for all opaque or all rejected.
        if (count >= 8) std::fill_n(source.begin(), 8, source[0]);
        for (std::uint32_t& pixel : target) pixel = static_cast<std::uint32_t>(random());
        std::vector<std::uint32_t> written = target;
        WriteRows(written.data(), pitch, source.data(), pitch, count, kRows, write);
        for (int i = 0; i < kRows * pitch; ++i) {
          const bool inside = i % pitch < count;
          ASSERT_EQ(inside ? GeneralWrite(source[i], target[i], write) : target[i], written[i])
              << "length " << count << " pixel " << i << " over " << write.over << " modulate " << write.modulate
              << " reference " << write.alphaRef;
        }
      }
    }
  });
}

TEST(FastPathArithmetic, SolidRowsEqualTheGeneralPipelineForEveryAlpha) {
  AtEveryVectorLevel([] {
    std::mt19937 random(23);
    for (const SpanWrite& write : EveryWrite()) {
      if (write.modulate) continue;  // a solid colour comes with its stage applied
      for (std::uint32_t alpha : {0u, 1u, 127u, 254u, 255u}) {
        for (int count : kRowLengths) {
          constexpr int kRows = 2;
          const int pitch = count + 3;
          const std::uint32_t color = (static_cast<std::uint32_t>(random()) & 0x00FFFFFFu) | alpha << 24;
          std::vector<std::uint32_t> target(kRows * pitch);
          for (std::uint32_t& pixel : target) pixel = static_cast<std::uint32_t>(random());
          std::vector<std::uint32_t> written = target;
          FillRows(written.data() + 1, pitch, color, count - 1 > 0 ? count - 1 : 0, kRows, write);  // unaligned start
          for (int i = 0; i < kRows * pitch; ++i) {
            const bool inside = i % pitch >= 1 && i % pitch < count;
            ASSERT_EQ(inside ? GeneralWrite(color, target[i], write) : target[i], written[i])
                << "length " << count << " pixel " << i << " alpha " << alpha << " over " << write.over;
          }
        }
      }
    }
  });
}

// Scaled rows: the vertical blend of each texel column, then the horizontal one per pixel, against the
// four-texel filter, written every way.
TEST(FastPathArithmetic, TwoPassBilinearRowsEqualScalarBilinear) {
  AtEveryVectorLevel([] {
    std::mt19937 random(9);
    for (const SpanWrite& write : EveryWrite()) {
      for (int count : kRowLengths) {
        const int columns = count / 2 + 9;
        std::vector<std::uint32_t> top(columns), bottom(columns);
        for (std::uint32_t& texel : top) texel = RandomPixel(random);
        for (std::uint32_t& texel : bottom) texel = RandomPixel(random);
        const int fy = static_cast<int>(random() % 128);
        const std::uint32_t fill = count % 2 == 0 ? 0xFF000000u : 0u;
        std::vector<std::uint16_t> verticals(columns * 4);
        BlendTexelRows(top.data(), bottom.data(), fill, fy, verticals.data(), columns);
        std::vector<std::int32_t> offsets(count);
        std::vector<std::uint32_t> weights(count);
        std::vector<int> fx(count);
        for (int i = 0; i < count; ++i) {
          offsets[i] = static_cast<std::int32_t>(random() % (columns - 1));
          fx[i] = static_cast<int>(random() % 128);
          weights[i] = FilterWeights(fx[i]);
        }
        std::vector<std::uint32_t> target(count + 1);
        for (std::uint32_t& pixel : target) pixel = static_cast<std::uint32_t>(random());
        std::vector<std::uint32_t> written = target;
        WriteFilteredRow(written.data(), verticals.data(), offsets.data(), weights.data(), count, write);
        for (int i = 0; i < count; ++i) {
          const int o = offsets[i];
          const std::uint32_t texel =
              BlendBilinear(top[o] | fill, top[o + 1] | fill, bottom[o] | fill, bottom[o + 1] | fill, fx[i], fy);
          ASSERT_EQ(GeneralWrite(texel, target[i], write), written[i]) << "length " << count << " pixel " << i;
        }
        EXPECT_EQ(target[count], written[count]) << "nothing written past the row";
      }
    }
  });
}

// Gouraud rows against the plane rounding of the general path: values running past both ends of the
// channel range, and gradients too steep for 32 bits.
TEST(FastPathArithmetic, ShadedRowsEqualThePlaneRounding) {
  AtEveryVectorLevel([] {
    std::mt19937 random(41);
    for (int count : kRowLengths) {
      for (std::int64_t steepness : {std::int64_t{1} << 12, std::int64_t{1} << 18, std::int64_t{1} << 40}) {
        std::int64_t value[4], step[4];
        for (int c = 0; c < 4; ++c) {
          value[c] = static_cast<std::int64_t>(random() % (300 << 16)) - (20 << 16);
          step[c] = static_cast<std::int64_t>(random() % steepness) - steepness / 2;
        }
        std::vector<std::uint32_t> out(count + 1, 0xDEADBEEF);
        ShadeSpan(value, step, out.data(), count);
        for (int i = 0; i < count; ++i) {
          std::uint32_t expected = 0;
          for (int c = 0; c < 4; ++c) {
            expected |= static_cast<std::uint32_t>(RoundColorPlaneValue(value[c] + i * step[c])) << (8 * c);
          }
          ASSERT_EQ(expected, out[i]) << "length " << count << " pixel " << i << " steepness " << steepness;
        }
        EXPECT_EQ(0xDEADBEEFu, out[count]) << "nothing written past the row";
      }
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
  DWORD address = D3DTADDRESS_CLAMP;  // both directions
  bool viewport = false;              // drawn into a viewport inside the target, which clips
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
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, states.address);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, states.address);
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
    bool turned = false;
    if (i % 3 == 1) {  // part of the texture, possibly beyond its edges
      u0 = texCoord(random);
      u1 = texCoord(random);
      v0 = texCoord(random);
      v1 = texCoord(random);
    } else if (i % 3 == 2) {  // one texel per pixel
      w = 13;
      h = 7;
      if (i % 24 == 2) {  // rows running past the bottom edge, clamped there
        v0 = 0.5f;
        v1 = 1.5f;
      } else if (i % 24 == 8) {  // every row above the top edge, all clamped to texel row 0
        v0 = -1.0f;
        v1 = 0.0f;
      } else if (i % 12 == 11) {  // columns far past the right or the left edge, wrapped or clamped there
        const float shift = i % 24 == 11 ? 2.3f : -3.7f;
        u0 += shift;
        u1 += shift;
      } else if (i % 12 == 5) {  // the texture turned a quarter either way, as atlases store pictures:
        turned = true;           // one texel per pixel down a texel column
        std::swap(w, h);
        if (i % 24 == 17) {  // turned the other way, the middle five texel rows across (steps a hair
          std::swap(u0, u1);   // from whole)
          v0 = 1.0f / 7.0f;
          v1 = 6.0f / 7.0f + 3e-7f;
          w = 5;
        }
        if (i % 24 == 5) {  // reaching past the edges
          v0 -= 0.4f;
          v1 -= 0.4f;
          u0 += 0.3f;
          u1 += 0.3f;
        }
      }
    }
    // Corners clockwise from the top left; a turned quad's texture coordinates are turned with them.
    const float left = x - 0.5f, top = y - 0.5f, right = x + w - 0.5f, bottom = y + h - 0.5f;
    float texCoords[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    if (turned) {
      const float upright[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
      std::copy(&upright[0][0], &upright[0][0] + 8, &texCoords[0][0]);
    }
    const ScreenVertex screenCorners[4] = {{left, top, 0.1f, 1.0f, color, texCoords[0][0], texCoords[0][1]},
                                           {right, top, 0.1f, 1.0f, color, texCoords[1][0], texCoords[1][1]},
                                           {right, bottom, 0.1f, 1.0f, color, texCoords[2][0], texCoords[2][1]},
                                           {left, bottom, 0.1f, 1.0f, color, texCoords[3][0], texCoords[3][1]}};
    const SpriteVertex spriteCorners[4] = {{x, y, 0.1f, color, texCoords[0][0], texCoords[0][1]},
                                           {x + w, y, 0.1f, color, texCoords[1][0], texCoords[1][1]},
                                           {x + w, y + h, 0.1f, color, texCoords[2][0], texCoords[2][1]},
                                           {x, y + h, 0.1f, color, texCoords[3][0], texCoords[3][1]}};
    for (const ScreenVertex& v : QuadTriangles(screenCorners)) screen.push_back(v);
    for (const SpriteVertex& v : QuadTriangles(spriteCorners)) sprite.push_back(v);
  }
  if (states.viewport) {
    const D3DVIEWPORT9 viewport{11, 3, 67, 51, 0.0f, 1.0f};
    device->SetViewport(&viewport);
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
  // Texels addressed past the edges every way the specialised path addresses them, and rectangles
  // clipped by a viewport, with and without a scissor inside it.
  for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRRORONCE}) {
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      const bool fractional = address != D3DTADDRESS_MIRROR;
      scenes.push_back({D3DFMT_A8R8G8B8, filter, true, 1, fractional, true, fractional, false, true, address, false});
    }
  }
  scenes.push_back({D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, true, 1, true, false, true, false, true, D3DTADDRESS_WRAP, true});
  scenes.push_back({D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, false, 0, false, true, false, true, true, D3DTADDRESS_CLAMP, true});
  scenes.push_back({D3DFMT_A8R8G8B8, D3DTEXF_POINT, true, 0, true, true, true, true, false, D3DTADDRESS_CLAMP, true});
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
      // Counted as the set-up path counts: a pair of triangles a rectangle, none that its set-up drops.
      EXPECT_EQ(general.generalTriangles, 2 * fast.fastRectangles + fast.fastTriangles) << "scene " << i;
      ASSERT_EQ(generalPixels.size(), fastPixels.size());
      std::size_t differences = 0;
      for (std::size_t p = 0; p < fastPixels.size(); ++p) differences += fastPixels[p] != generalPixels[p] ? 1 : 0;
      EXPECT_EQ(0u, differences) << "scene " << i;
    });
  }
}

// Quads offered as rectangles before their set-up must draw and count what the set-up path would:
// every winding (and a pair wound both ways), strips, each cull mode, flat shading whose provoking
// colours agree or not, vertex colours that differ only in their specular part.
TEST(FastPath, QuadsOfEveryWindingTypeAndShadingMatchTheGeneralPath) {
  struct Case {
    DWORD cull;
    DWORD shade;
    bool textured;
  };
  const Case cases[] = {{D3DCULL_NONE, D3DSHADE_GOURAUD, true}, {D3DCULL_CW, D3DSHADE_GOURAUD, true},
                        {D3DCULL_CCW, D3DSHADE_FLAT, true},     {D3DCULL_CW, D3DSHADE_FLAT, false},
                        {D3DCULL_CCW, D3DSHADE_GOURAUD, false}};
  constexpr DWORD kSpecularFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
  };
  for (const Case& test : cases) {
    std::vector<std::uint32_t> pixels[2];
    RasterStatistics statistics[2];
    for (int pass = 0; pass < 2; ++pass) {
      constexpr UINT kSide = 64;
      TestDevice device(kSide, kSide, D3DFMT_A8R8G8B8);
      device.Prepare2d(0xFF204060, pass == 0);
      device.UseNormalBlending();
      device.SetFilter(D3DTEXF_LINEAR);
      device->SetRenderState(D3DRS_CULLMODE, test.cull);
      device->SetRenderState(D3DRS_SHADEMODE, test.shade);
      std::mt19937 random(31);
      IDirect3DTexture9* texture = device.MakeTexture(5, 3, RandomTexels(random, 15));
      if (test.textured) device->SetTexture(0, texture);
      device->SetFVF(kSpecularFvf);
      device->BeginScene();
      for (int quad = 0; quad < 40; ++quad) {
        const float l = static_cast<float>(random() % 60) - 4.5f, t = static_cast<float>(random() % 60) - 4.5f;
        const float r = l + 1.0f + static_cast<float>(random() % 20), b = t + 1.0f + static_cast<float>(random() % 20);
        const D3DCOLOR color = static_cast<D3DCOLOR>(random()) | 0x80000000u;
        // Corners lt, rt, rb, lb; some colours or speculars differ at one corner.
        Vertex corners[4] = {{l, t, 0.1f, 1, color, 0, 0, 0}, {r, t, 0.1f, 1, color, 0, 1.3f, 0},
                             {r, b, 0.1f, 1, color, 0, 1.3f, 1}, {l, b, 0.1f, 1, color, 0, 0, 1}};
        if (quad % 5 == 1) corners[2].diffuse ^= 0x00FF0000u;
        if (quad % 5 == 2) corners[3].specular = 0x00102030u;
        const int layout = quad % 4;
        std::vector<Vertex> vertices;
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        if (layout == 0) {  // clockwise on screen
          for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back(corners[i]);
        } else if (layout == 1) {  // counter-clockwise
          for (int i : {0, 2, 1, 0, 3, 2}) vertices.push_back(corners[i]);
        } else if (layout == 2) {  // one of each
          for (int i : {0, 1, 2, 0, 3, 2}) vertices.push_back(corners[i]);
        } else {  // a strip, whose second triangle winds the other way as listed
          type = D3DPT_TRIANGLESTRIP;
          for (int i : {0, 1, 3, 2}) vertices.push_back(corners[i]);
        }
        ASSERT_EQ(D3D_OK, device->DrawPrimitiveUP(type, 2, vertices.data(), sizeof(Vertex)));
      }
      device->EndScene();
      statistics[pass] = device->GetRasterStatistics();
      pixels[pass] = device.Pixels();
      device->SetTexture(0, nullptr);
      texture->Release();
    }
    const std::string name = ::testing::PrintToString(std::vector<DWORD>{test.cull, test.shade, test.textured});
    EXPECT_EQ(pixels[1], pixels[0]) << name;
    EXPECT_GT(statistics[0].fastRectangles, 5u) << name;
    EXPECT_EQ(statistics[1].generalTriangles,
              2 * statistics[0].fastRectangles + statistics[0].fastTriangles + statistics[0].generalTriangles)
        << name;
  }
}

// Horizontal lines (the text rasteriser's spans) as runs of one row: every sixteenth of a pixel in both
// directions, lines shorter than a pixel and of no length, each end in and out of the last-pixel state,
// clipped, flat and Gouraud, blended and not; lines that are not horizontal stay on the general path.
TEST(FastPath, HorizontalLinesLightTheGeneralPathsPixels) {
  struct Case {
    bool lastPixel;
    bool blend;
    DWORD shade;
    bool scissor;
  };
  const Case cases[] = {{true, true, D3DSHADE_GOURAUD, false},
                        {false, true, D3DSHADE_FLAT, true},
                        {true, false, D3DSHADE_FLAT, true},
                        {false, false, D3DSHADE_GOURAUD, false}};
  for (const Case& test : cases) {
    std::vector<std::uint32_t> pixels[2];
    RasterStatistics statistics[2];
    for (int pass = 0; pass < 2; ++pass) {
      constexpr UINT kSide = 48;
      TestDevice device(kSide, kSide, D3DFMT_A8R8G8B8);
      device.Prepare2d(0xFF305070, pass == 0);
      if (test.blend) device.UseNormalBlending();
      device->SetRenderState(D3DRS_LASTPIXEL, test.lastPixel);
      device->SetRenderState(D3DRS_SHADEMODE, test.shade);
      if (test.scissor) {
        const RECT scissor{3, 2, 41, 45};
        device->SetScissorRect(&scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
      }
      std::mt19937 random(17);
      std::vector<ScreenVertex> lines;
      for (int i = 0; i < 600; ++i) {
        // A third of the lines on the half-pixel grid, where ends and heights meet the diamonds' tips.
        const unsigned steps = i % 3 == 0 ? 2 : 16;
        const float step = 1.0f / static_cast<float>(steps);
        const float y = static_cast<float>(random() % (kSide * steps)) * step - 0.5f;
        const float x0 = static_cast<float>(random() % ((kSide + 4) * steps)) * step - 2.0f;
        const float length = i % 7 == 0 ? 0.0f : static_cast<float>(random() % (20 * steps)) * step;
        const float x1 = i % 2 == 0 ? x0 + length : x0 - length;
        const D3DCOLOR color = static_cast<D3DCOLOR>(random());
        // Every tenth line slants or has two colours: the general path draws it.
        const float y1 = i % 10 == 3 ? y + 0.25f : y;
        const D3DCOLOR color1 = i % 10 == 5 ? color ^ 0x00FF0000u : color;
        lines.push_back({x0, y, 0.1f, 1.0f, color, 0, 0});
        lines.push_back({x1, y1, 0.1f, 1.0f, color1, 0, 0});
      }
      ASSERT_EQ(D3D_OK, device.Draw(D3DPT_LINELIST, lines, static_cast<UINT>(lines.size() / 2)));
      statistics[pass] = device->GetRasterStatistics();
      pixels[pass] = device.Pixels();
    }
    const std::string name = ::testing::PrintToString(std::vector<int>{test.lastPixel, test.blend,
                                                                       static_cast<int>(test.shade), test.scissor});
    EXPECT_EQ(pixels[1], pixels[0]) << name;
    EXPECT_GT(statistics[0].fastSpans, 450u) << name;
    EXPECT_EQ(0u, statistics[1].fastSpans) << name;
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

// Opaque rectangles of one call written where no later one covers them (by the last over each pixel)
// leave what drawing each in turn leaves, also where the call puts triangles of any shape, and
// half-transparent rectangles, between them, and where rectangles span more than 64 tiles of cover.
TEST(FastPath, OverlappingOpaqueRectanglesAmongOtherShapesMatchTheGeneralPath) {
  struct Case {
    int width, height, widest, highest;
    bool shadedTriangles;
  };
  for (const Case& test : {Case{150, 90, 90, 90, false}, Case{150, 90, 90, 90, true}, Case{1100, 90, 700, 30, false}}) {
    const bool shadedTriangles = test.shadedTriangles;
    std::vector<std::uint32_t> pixels[2];
    for (int pass = 0; pass < 2; ++pass) {
      const UINT kWidth = static_cast<UINT>(test.width), kHeight = static_cast<UINT>(test.height);
      TestDevice device(kWidth, kHeight, D3DFMT_A8R8G8B8);
      device->SetFastPathsEnabled(pass == 0);
      device.Use2dStates();
      device.Use2dProjection(static_cast<float>(kWidth), static_cast<float>(kHeight));
      device.UseNormalBlending();
      device.ClearTarget(0x80402010);
      std::mt19937 random(5);
      std::uniform_int_distribution<int> column(-10, test.width - 10), row(-10, test.height - 10);
      std::uniform_int_distribution<int> width(1, test.widest), height(1, test.highest);
      std::vector<SpriteVertex> vertices;
      for (int i = 0; i < 50; ++i) {
        const float x = static_cast<float>(column(random)), y = static_cast<float>(row(random));
        const float w = static_cast<float>(width(random)), h = static_cast<float>(height(random));
        // Mostly opaque; every fifth half transparent.
        const D3DCOLOR color = (static_cast<D3DCOLOR>(random()) & 0x00FFFFFF) | (i % 5 == 4 ? 0x80000000u : 0xFF000000u);
        for (const SpriteVertex& v : SpriteQuad(x, y, x + w, y + h, color)) vertices.push_back(v);
        if (i % 7 == 3) {  // a triangle between the rectangles
          const D3DCOLOR other = shadedTriangles ? static_cast<D3DCOLOR>(random()) | 0xFF000000u : color;
          vertices.push_back({x, y, 0.1f, color, 0, 0});
          vertices.push_back({x + w * 1.5f, y + 3.0f, 0.1f, other, 0, 0});
          vertices.push_back({x + 2.0f, y + h, 0.1f, color, 0, 0});
        }
      }
      ASSERT_EQ(D3D_OK, device.DrawTriangles(vertices));
      pixels[pass] = device.Pixels();
    }
    EXPECT_EQ(pixels[1], pixels[0]) << "width " << test.width << ", shaded triangles " << shadedTriangles;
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
