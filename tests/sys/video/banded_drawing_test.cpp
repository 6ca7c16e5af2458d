// Drawing on several threads against one: random scenes over every blend factor and operation, alpha
// tests, scissors, depth, lines and points, render targets used as textures and textures rewritten
// between draws must leave the very same pixels.
#include <cstring>
#include <random>

#include "tests/sys/video/scene_test_support.h"

namespace TS50::video::testing {
namespace {

// The scissor ranges in RandomStates are fitted to these two numbers: its right edge reaches 90 at
// most and its bottom edge 203. A smaller target needs those ranges changed with it.
constexpr UINT kWidth = 91;
constexpr UINT kHeight = 203;  // tall and odd, so bands end inside primitives and the last one is short

// The list must not be empty, since its size is the divisor. A value given twice is twice as
// likely, and one call takes exactly one number from the generator.
DWORD Pick(std::mt19937& random, std::initializer_list<DWORD> values) {
  return values.begin()[random() % values.size()];
}

// Positions overshoot the target by up to 30 pixels on each side, so shapes are clipped at its
// edges, and texture coordinates from -1.5 to 2.5 bring the address modes into play. Without
// perspective w stays 1 and no number is drawn for it.
std::vector<ScreenVertex> RandomVertices(std::mt19937& random, int count, bool perspective) {
  std::uniform_real_distribution<float> x(-30.0f, kWidth + 30.0f), y(-30.0f, kHeight + 30.0f), uv(-1.5f, 2.5f);
  std::uniform_real_distribution<float> z(0.0f, 1.0f), w(0.3f, 2.0f);
  std::vector<ScreenVertex> vertices;
  for (int i = 0; i < count; ++i) {
    // A braced list is evaluated from left to right, so the generator's numbers go to the fields
    // in a fixed order.
    vertices.push_back({x(random), y(random), z(random), perspective ? w(random) : 1.0f,
                        static_cast<D3DCOLOR>(random()), uv(random), uv(random)});
  }
  return vertices;
}

// Sets all of its states on each call, so a draw never inherits one of them from the draw before.
// How many random numbers it takes depends on the values drawn, which is harmless because the same
// seed takes the same branches again.
void RandomStates(std::mt19937& random, SoftwareDevice* device) {
  const std::initializer_list<DWORD> factors = {
      D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,    D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,
      D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA,    D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
      D3DBLEND_SRCALPHASAT, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR};
  const std::initializer_list<DWORD> operations = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT,
                                                   D3DBLENDOP_MIN, D3DBLENDOP_MAX};
  const bool normal = random() % 3 == 0;  // often the sprite blend, which the fast paths take
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, random() % 4 != 0);
  device->SetRenderState(D3DRS_SRCBLEND, normal ? D3DBLEND_SRCALPHA : Pick(random, factors));
  device->SetRenderState(D3DRS_DESTBLEND, normal ? D3DBLEND_INVSRCALPHA : Pick(random, factors));
  device->SetRenderState(D3DRS_BLENDOP, normal ? D3DBLENDOP_ADD : Pick(random, operations));
  device->SetRenderState(D3DRS_BLENDFACTOR, static_cast<DWORD>(random()));
  device->SetRenderState(D3DRS_ALPHATESTENABLE, random() % 2);
  device->SetRenderState(D3DRS_ALPHAFUNC, Pick(random, {D3DCMP_GREATEREQUAL, D3DCMP_LESS, D3DCMP_NOTEQUAL}));
  device->SetRenderState(D3DRS_ALPHAREF, random() % 256);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, random() % 2);
  // Left and top stay below 40 and 90, right and bottom start at 50 and 100, so the rectangle is
  // never empty. The largest right edge is 50 + 40 = 90 and the largest bottom edge 100 + 103 =
  // 203, the height of the back buffer.
  const RECT scissor{static_cast<LONG>(random() % 40), static_cast<LONG>(random() % 90),
                     static_cast<LONG>(50 + random() % 41), static_cast<LONG>(100 + random() % 104)};
  device->SetScissorRect(&scissor);
  device->SetRenderState(D3DRS_SHADEMODE, random() % 4 == 0 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_FILLMODE, random() % 6 == 0 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  device->SetRenderState(D3DRS_ZENABLE, random() % 3 == 0);
  device->SetRenderState(D3DRS_ZFUNC, Pick(random, {D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS}));
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, Pick(random, {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR}));
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, Pick(random, {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}));
  // Picked once and set for both filters, so a texture is sampled the same way whether it is
  // shrunk or enlarged.
  const DWORD filter = Pick(random, {D3DTEXF_POINT, D3DTEXF_LINEAR});
  device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
}

// Alpha is random along with the colours, which gives the alpha test and the alpha blend factors
// varied input.
std::vector<std::uint32_t> RandomTexels(std::mt19937& random, std::size_t count) {
  std::vector<std::uint32_t> texels(count);
  for (std::uint32_t& texel : texels) texel = static_cast<std::uint32_t>(random());
  return texels;
}

// Overwrites level 0 with new random texels. The texture must have 32-bit texels and measure at
// least side by side. The function returns void because ASSERT_EQ needs that; a failed lock ends
// this function only, not the test that called it.
void WriteTexels(IDirect3DTexture9* texture, std::mt19937& random, UINT side) {
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
  for (UINT y = 0; y < side; ++y) {
    // Pitch counts bytes and may exceed the width of a row, so the row's address is worked out on
    // a byte pointer before the cast to texels.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < side; ++x) row[x] = static_cast<std::uint32_t>(random());
  }
  texture->UnlockRect(0);
}

// One scene from its seed: draws into an offscreen target that is then sampled, a texture rewritten
// between draws, and every primitive type. Returns the back buffer.
std::vector<std::uint32_t> DrawScene(unsigned seed, UINT threads, bool fastPaths) {
  // Even seeds draw into a target with an alpha channel and odd seeds into one without, so the
  // destination alpha factors are tried on both.
  TestDevice device(kWidth, kHeight, seed % 2 == 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, WithThreads(threads), true);
  // If the device ran on fewer threads than asked for, the comparison could pass without testing
  // anything. EXPECT is used in this function because ASSERT cannot stand in one that returns a
  // value.
  EXPECT_EQ(static_cast<int>(threads), device->GetRasterThreads());
  device->SetFastPathsEnabled(fastPaths);
  device.Use2dStates();
  // The choices below come from this generator alone, so one seed gives the same calls for any
  // thread count. Letting threads or fastPaths decide whether a number is drawn would make the
  // scenes differ for a reason other than the rasteriser.
  std::mt19937 random(seed);
  // Vertex depths run from 0 to 1, so clearing to 0.5 lets the less-or-equal and greater tests
  // both pass some pixels and reject others.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, static_cast<D3DCOLOR>(random()), 0.5f, 0);
  constexpr UINT kSide = 8;
  IDirect3DTexture9* texture = device.MakeTexture(kSide, kSide, RandomTexels(random, kSide * kSide));
  IDirect3DTexture9* offscreen = nullptr;
  EXPECT_EQ(D3D_OK, device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &offscreen, nullptr));
  // GetSurfaceLevel and GetBackBuffer each hand out a reference, which is given back at the end of
  // the function.
  IDirect3DSurface9* offscreenSurface = nullptr;
  offscreen->GetSurfaceLevel(0, &offscreenSurface);
  IDirect3DSurface9* backBuffer = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);

  device->SetFVF(kScreenFvf);
  for (int draw = 0; draw < 24; ++draw) {
    // Three of the eight values do something between draws and the other five leave things alone.
    // A new target stays in place for later draws until this event picks again.
    const unsigned event = random() % 8;
    if (event == 0) {
      WriteTexels(texture, random, kSide);  // a lock between draws
    } else if (event == 1) {
      device->SetRenderTarget(0, random() % 2 == 0 ? offscreenSurface : backBuffer);
    } else if (event == 2) {
      device->SetTexture(0, offscreen);  // whatever was drawn into it so far
    }
    RandomStates(random, device.get());
    // After event 2 the offscreen texture is kept for this draw. Otherwise two draws in three bind
    // anew, a quarter of them no texture at all, and the rest go on with what was bound before.
    if (random() % 3 != 0 && event != 2) device->SetTexture(0, random() % 4 == 0 ? nullptr : texture);
    device->BeginScene();
    // The triangle list is named twice, so it comes up in two of seven draws.
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(
        Pick(random, {D3DPT_TRIANGLELIST, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                      D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_POINTLIST}));
    const std::vector<ScreenVertex> vertices = RandomVertices(random, 30, random() % 4 == 0);
    // The counts below are what 30 vertices yield: 30 / 3 = 10 separate triangles, 30 - 2 = 28 in
    // a strip or fan, 30 / 2 = 15 separate lines, 30 - 1 = 29 in a line strip, and 30 points.
    // Another vertex count needs all of them changed.
    UINT primitives = 0;
    switch (type) {
      case D3DPT_TRIANGLELIST: primitives = 10; break;
      case D3DPT_TRIANGLESTRIP:
      case D3DPT_TRIANGLEFAN: primitives = 28; break;
      case D3DPT_LINELIST: primitives = 15; break;
      case D3DPT_LINESTRIP: primitives = 29; break;
      default: primitives = 30; break;
    }
    if (random() % 3 == 0) {
      // No primitive type reads more than 30 of these 90 indices: ten triangles take 30, and a
      // strip of 28 takes 28 + 2. Each index stays below the vertex count, and repeats are
      // allowed, so some triangles and lines collapse.
      std::vector<std::uint16_t> indices(90);
      for (std::uint16_t& index : indices) index = static_cast<std::uint16_t>(random() % vertices.size());
      EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitiveUP(type, 0, static_cast<UINT>(vertices.size()), primitives,
                                                       indices.data(), D3DFMT_INDEX16, vertices.data(),
                                                       sizeof(ScreenVertex)));
    } else {
      EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(ScreenVertex)));
    }
    device->EndScene();
  }
  // The last change of target may have left the offscreen surface in place, so the back buffer is
  // set again. The texture is unbound too, before this function's own references are released.
  device->SetRenderTarget(0, backBuffer);
  device->SetTexture(0, nullptr);
  backBuffer->Release();
  offscreenSurface->Release();
  offscreen->Release();
  texture->Release();
  return device.Pixels();
}

// One thread gives the reference, drawn with the same fast path setting, so only the thread count
// differs. Every third seed turns the fast paths off; seed 3 does so without target alpha and seed
// 6 with it.
TEST(BandedDrawing, RandomScenesGiveTheSinglePixelsOnEveryThreadCount) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    const bool fastPaths = seed % 3 != 0;
    const std::vector<std::uint32_t> single = DrawScene(seed, 1, fastPaths);
    for (UINT threads : {2u, 5u}) {
      const std::vector<std::uint32_t> banded = DrawScene(seed, threads, fastPaths);
      ASSERT_EQ(single.size(), banded.size());
      // The differing pixels are counted rather than the vectors compared, so a failure reports
      // one number instead of two whole pictures.
      std::size_t differences = 0;
      for (std::size_t i = 0; i < single.size(); ++i) differences += single[i] != banded[i] ? 1 : 0;
      EXPECT_EQ(0u, differences) << "seed " << seed << ", " << threads << " threads";
    }
  }
}

// Many sprites in calls of thousands, across every band, with the fast paths: what the benchmarks draw.
// The calls outgrow the runs the workers share out (vertices transformed, primitives sorted into bands).
TEST(BandedDrawing, SpriteBatchesGiveTheSinglePixelsAndCountEachRectangleOnce) {
  // Index 0 holds the results of one thread and index 1 those of four. They live outside the loop
  // because each device ends with its pass.
  std::vector<std::uint32_t> pixels[2];
  RasterStatistics statistics[2];
  const UINT threadCounts[2] = {1, 4};
  for (int pass = 0; pass < 2; ++pass) {
    TestDevice device(kWidth, kHeight, D3DFMT_A8R8G8B8, WithThreads(threadCounts[pass]));
    device.Prepare2d(0xFF102030);
    device.UseNormalBlending();
    device.SetFilter(D3DTEXF_LINEAR);
    device.Use2dProjection(kWidth, kHeight);
    // Seeded afresh in each pass, so both devices get the same sprites and texels.
    std::mt19937 random(5);
    IDirect3DTexture9* texture = device.MakeTexture(16, 16, RandomTexels(random, 256));
    device->SetTexture(0, texture);
    std::vector<ScreenVertex> quads;
    std::vector<SpriteVertex> corners;
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < 2500; ++i) {
      // Direct3D 9 puts pixel centres at whole coordinates, so edges at a half fall between
      // pixels. With x = -16.5 and a side of 20 the sprite ends at 3.5 and covers columns 0 to 3;
      // the part left of the target is clipped.
      const float x = static_cast<float>(random() % (kWidth + 16)) - 16.5f;
      const float y = static_cast<float>(random() % (kHeight + 16)) - 16.5f;
      const float side = static_cast<float>(1 + random() % 24);
      for (const ScreenVertex& v : ScreenQuad(x, y, x + side, y + side, 0xFFFFFFFF)) quads.push_back(v);
      // The same through the projection, as indexed quads with the other diagonal.
      const auto first = static_cast<std::uint16_t>(corners.size());
      // Four corners for each of 2000 sprites make 8000, well within 16-bit indices, and the six
      // indices each make 4000 triangles.
      if (i < 2000) {
        // White with an alpha from 0x80 to 0xFF: the top bit is fixed and the seven below it are
        // random, so 0x25 in those bits gives 0xA5.
        const D3DCOLOR color = 0x80FFFFFF | static_cast<D3DCOLOR>(random() & 0x7F000000);
        corners.push_back({x + 1.0f, y, 0.1f, color, 0, 0});
        corners.push_back({x + 1.0f + side, y, 0.1f, color, 1.5f, 0});
        corners.push_back({x + 1.0f, y + side, 0.1f, color, 0, 1.5f});
        corners.push_back({x + 1.0f + side, y + side, 0.1f, color, 1.5f, 1.5f});
        // The triangles 0-1-2 and 1-3-2 share the edge from top right to bottom left and turn the
        // same way, so culling would treat them alike.
        for (int k : {0, 1, 2, 1, 3, 2}) indices.push_back(static_cast<std::uint16_t>(first + k));
      }
    }
    ASSERT_EQ(D3D_OK, device.DrawTriangles(quads));
    device->SetFVF(kSpriteFvf);
    device->BeginScene();
    ASSERT_EQ(D3D_OK, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(corners.size()),
                                                     static_cast<UINT>(indices.size() / 3), indices.data(),
                                                     D3DFMT_INDEX16, corners.data(), sizeof(SpriteVertex)));
    device->EndScene();
    statistics[pass] = device->GetRasterStatistics();
    pixels[pass] = device.Pixels();
    device->SetTexture(0, nullptr);
    texture->Release();
  }
  EXPECT_EQ(pixels[0], pixels[1]);
  // A rectangle that crosses several bands must count once, or four threads would report more than
  // one. The lower bound then shows that the fast path took most of the 4500 sprites and that the
  // pictures are not equal merely because it was never used.
  EXPECT_EQ(statistics[0].fastRectangles, statistics[1].fastRectangles);
  EXPECT_GT(statistics[1].fastRectangles, 3000u);
}

// Runs of small line and point calls in one state, as the text rasteriser sends its spans, indexed or
// not, with a state change and another vertex format between them: the drawing threads join the calls
// and must still draw and count what one thread draws.
TEST(BandedDrawing, RunsOfSmallLineCallsGiveTheSinglePixels) {
  std::vector<std::uint32_t> pixels[2];
  RasterStatistics statistics[2];
  const UINT threadCounts[2] = {1, 3};
  for (int pass = 0; pass < 2; ++pass) {
    TestDevice device(kWidth, kHeight, D3DFMT_A8R8G8B8, WithThreads(threadCounts[pass]));
    device.Prepare2d(0xFF102030);
    device.UseNormalBlending();
    device.Use2dProjection(kWidth, kHeight);
    std::mt19937 random(8);
    device->BeginScene();
    for (int call = 0; call < 40; ++call) {
      // From here on lines leave out their last pixel. The change falls between two calls, so
      // calls on either side of it must not be drawn with the same state.
      if (call == 20) device->SetRenderState(D3DRS_LASTPIXEL, 0);
      std::vector<ScreenVertex> lines;
      for (int i = 0; i < 64; ++i) {
        // Positions move in quarter pixels, x from -10 to 80.75 and y from 0 to 202.75. Lengths
        // run from 0 to 9.75, so lines of no length and lines that start left of the target are
        // included.
        const float x = static_cast<float>(random() % (kWidth * 4)) / 4.0f - 10.0f;
        const float y = static_cast<float>(random() % (kHeight * 4)) / 4.0f;
        const float length = static_cast<float>(random() % 40) / 4.0f;
        const D3DCOLOR color = static_cast<D3DCOLOR>(random());
        lines.push_back({x, y, 0.1f, 1.0f, color, 0, 0});
        // Eight of the 64 lines (0, 9, 18 and so on to 63) end three pixels lower; the others are
        // level.
        lines.push_back({x + length, i % 9 == 0 ? y + 3.0f : y, 0.1f, 1.0f, color, 0, 0});
      }
      // Calls 9, 19, 29 and 39 draw points. The same 128 vertices make 64 lines or 128 points.
      const D3DPRIMITIVETYPE type = call % 10 == 9 ? D3DPT_POINTLIST : D3DPT_LINELIST;
      const UINT primitives = type == D3DPT_POINTLIST ? 128 : 64;
      // Calls 5, 18 and 31. Call 5 falls inside the indexed run of calls 4 to 7, so the vertex
      // format changes in the middle of it.
      if (call % 13 == 5) {  // the same spans through the projection, in the sprite format
        std::vector<SpriteVertex> sprite;
        for (const ScreenVertex& v : lines) sprite.push_back({v.x + 0.5f, v.y + 0.5f, 0.1f, v.color, 0, 0});
        device->SetFVF(kSpriteFvf);
        ASSERT_EQ(D3D_OK, device->DrawPrimitiveUP(type, primitives, sprite.data(), sizeof(SpriteVertex)));
      } else if ((call / 4) % 2 == 1) {  // runs of indexed calls
        std::vector<std::uint16_t> indices;
        for (int k = 0; k < 128; ++k) {  // 64 lines or 128 points
          indices.push_back(static_cast<std::uint16_t>(random() % lines.size()));
        }
        device->SetFVF(kScreenFvf);
        ASSERT_EQ(D3D_OK, device->DrawIndexedPrimitiveUP(type, 0, static_cast<UINT>(lines.size()), primitives,
                                                         indices.data(), D3DFMT_INDEX16, lines.data(),
                                                         sizeof(ScreenVertex)));
      } else {
        device->SetFVF(kScreenFvf);
        ASSERT_EQ(D3D_OK, device->DrawPrimitiveUP(type, primitives, lines.data(), sizeof(ScreenVertex)));
      }
    }
    device->EndScene();
    statistics[pass] = device->GetRasterStatistics();
    pixels[pass] = device.Pixels();
  }
  EXPECT_EQ(pixels[0], pixels[1]);
  // Joining calls must neither lose nor repeat a span in the count. The lower bound shows that the
  // fast path was really at work.
  EXPECT_EQ(statistics[0].fastSpans, statistics[1].fastSpans);
  EXPECT_GT(statistics[1].fastSpans, 1000u);
}

// One 3D scene from its seed: lit, mipmapped triangles through a perspective camera, many of them reaching
// behind the eye or past the far plane, with depth, culling, flat and Gouraud shading.
std::vector<std::uint32_t> Draw3dScene(unsigned seed, UINT threads) {
  TestDevice device(kWidth, kHeight, D3DFMT_X8R8G8B8, WithThreads(threads), true);
  std::mt19937 random(seed);
  // Random3dScenesGiveTheSinglePixelsOnEveryThreadCount counts the pixels that differ from this
  // black, so the two values must change together.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  device->SetRenderState(D3DRS_SPECULARENABLE, 1);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
  const D3DMATRIX view = Translation(0.0f, -1.0f, 0.0f);
  const D3DMATRIX projection = Perspective(1.5f, 0.7f, 0.5f, 60.0f);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  D3DMATERIAL9 material{{0.8f, 0.7f, 0.6f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {}, 8.0f};
  device->SetMaterial(&material);
  // Cleared first, so the fields not set below, such as the other two attenuation factors, are
  // zero.
  D3DLIGHT9 lights[2] = {};
  lights[0].Type = D3DLIGHT_DIRECTIONAL;
  lights[0].Diffuse = lights[0].Specular = {1.0f, 0.9f, 0.8f, 1.0f};
  lights[0].Direction = {0.3f, -1.0f, 0.5f};
  lights[1].Type = D3DLIGHT_SPOT;
  lights[1].Diffuse = {0.2f, 0.5f, 1.0f, 1.0f};
  lights[1].Position = {0.0f, 3.0f, 5.0f};
  lights[1].Direction = {0.0f, -1.0f, 0.2f};
  lights[1].Range = 30.0f;
  // Attenuation divides by the sum of the three factors' terms. With the other two at zero, this
  // one keeps the divisor at 1, so the spot light does not fade with distance inside its range.
  lights[1].Attenuation0 = 1.0f;
  lights[1].Theta = 0.5f;
  lights[1].Phi = 1.2f;
  lights[1].Falloff = 1.0f;
  for (DWORD i = 0; i < 2; ++i) {
    device->SetLight(i, &lights[i]);
    device->LightEnable(i, 1);
  }
  IDirect3DTexture9* texture = nullptr;
  // Zero levels asks for the full chain, 16 down to 1, and the usage flag has the smaller ones
  // generated, so only level 0 is written below.
  EXPECT_EQ(D3D_OK, device->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                          nullptr));
  WriteTexels(texture, random, 16);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  device->SetFVF(kLitFvf);
  // Depths from -10 to 80 go beyond both ends of the 0.5 to 60 given to Perspective, so many
  // primitives need clipping.
  std::uniform_real_distribution<float> x(-20.0f, 20.0f), y(-3.0f, 6.0f), z(-10.0f, 80.0f), n(-1.0f, 1.0f),
      uv(-2.0f, 3.0f);
  for (int draw = 0; draw < 12; ++draw) {
    device->SetRenderState(D3DRS_CULLMODE, Pick(random, {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}));
    device->SetRenderState(D3DRS_SHADEMODE, random() % 3 == 0 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, Pick(random, {D3DTEXF_POINT, D3DTEXF_LINEAR}));
    std::vector<LitVertex> vertices;
    for (int i = 0; i < 30; ++i) {
      vertices.push_back({x(random), y(random), z(random), n(random), n(random), n(random),
                          static_cast<D3DCOLOR>(random()), uv(random), uv(random)});
    }
    device->BeginScene();
    const D3DPRIMITIVETYPE type =
        static_cast<D3DPRIMITIVETYPE>(Pick(random, {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_LINELIST}));
    // For 30 vertices: 10 separate triangles, 28 in a strip or 15 lines.
    const UINT primitives = type == D3DPT_TRIANGLELIST ? 10 : (type == D3DPT_TRIANGLESTRIP ? 28 : 15);
    EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(LitVertex)));
    device->EndScene();
  }
  device->SetTexture(0, nullptr);
  texture->Release();
  return device.Pixels();
}

TEST(BandedDrawing, Random3dScenesGiveTheSinglePixelsOnEveryThreadCount) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const std::vector<std::uint32_t> single = Draw3dScene(seed, 1);
    // More than an eighth of the picture, 18473 / 8 = 2309 pixels, must have been drawn on;
    // otherwise two empty pictures would pass as equal.
    EXPECT_GT(std::count_if(single.begin(), single.end(), [](std::uint32_t p) { return p != 0xFF000000u; }),
              static_cast<std::ptrdiff_t>(single.size() / 8));
    for (UINT threads : {3u, 6u}) EXPECT_EQ(single, Draw3dScene(seed, threads)) << "seed " << seed << ", " << threads;
  }
}

// Frames cleared whole and redrawn: one equal to the frame before is not drawn again, and one that
// differs in a single vertex, state or texel is drawn exactly as a device that draws every frame draws it.
TEST(BandedDrawing, RepeatedFramesKeepTheirPixelsAndChangedFramesAreDrawnAgain) {
  // What is altered before a frame is drawn. A change stays in force for the frames after it, so
  // kSame means like the frame before, not like the first.
  enum Change { kSame, kVertex, kState, kTexel };
  // kVertex and kState come in pairs because each switches between two values: the second puts the
  // first value back. Frame 4 thus looks like frame 2 yet differs from frame 3, so it has to be
  // drawn again.
  const Change frames[] = {kSame, kSame, kSame, kVertex, kVertex, kSame, kState, kState, kSame, kTexel, kSame, kSame};
  std::vector<std::vector<std::uint32_t>> shown[2];
  RasterStatistics statistics[2];
  for (int device_index = 0; device_index < 2; ++device_index) {
    TestDevice device(kWidth, kHeight, D3DFMT_X8R8G8B8, WithThreads(device_index == 0 ? 1 : 3), true);
    std::vector<std::vector<std::uint32_t>>& out = shown[device_index];
    // Copies each presented picture row by row. Here pitch counts pixels, since it is added to a
    // pixel pointer, unlike the byte Pitch of a locked texture. The list it fills is declared
    // outside the loop and outlives the device.
    device->SetPresentHandler([&out](const SoftwareDevice::PresentedFrame& frame) {
      std::vector<std::uint32_t> pixels;
      for (UINT y = 0; y < frame.height; ++y) {
        pixels.insert(pixels.end(), frame.pixels + y * frame.pitch, frame.pixels + y * frame.pitch + frame.width);
      }
      out.push_back(std::move(pixels));
    });
    device.Use2dStates();
    std::mt19937 random(7);
    constexpr UINT kSide = 8;
    std::vector<std::uint32_t> texels = RandomTexels(random, kSide * kSide);
    IDirect3DTexture9* texture = device.MakeTexture(kSide, kSide, texels);
    std::vector<ScreenVertex> vertices = RandomVertices(random, 30, false);
    // The last triangle opaque and well inside, so moving a corner of it shows.
    vertices[27] = {10.0f, 10.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
    vertices[28] = {80.0f, 20.0f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f};
    vertices[29] = {20.0f, 150.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f};
    device->SetFVF(kScreenFvf);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Change change : frames) {
      // Moves a corner of the opaque triangle from 80 to 60 or back, a change that is certain to
      // be visible.
      if (change == kVertex) vertices[28].x = vertices[28].x == 80.0f ? 60.0f : 80.0f;
      if (change == kState) {
        DWORD blend = 0;
        // The current factor is read from the device, so each kState frame flips whatever the last
        // one left.
        device->GetRenderState(D3DRS_DESTBLEND, &blend);
        device->SetRenderState(D3DRS_DESTBLEND, blend == D3DBLEND_ONE ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
      }
      if (change == kTexel) {
        // Texel 9 is column 1 of row 1 in the 8 by 8 texture. Its colour bits are inverted and its
        // alpha is kept.
        texels[9] ^= 0x00FFFFFF;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (UINT y = 0; y < kSide; ++y) {
          std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSide], kSide * 4);
        }
        texture->UnlockRect(0);
      }
      device->BeginScene();
      device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 10, vertices.data(), sizeof(ScreenVertex));
      device->EndScene();
      device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    statistics[device_index] = device->GetRasterStatistics();
    device->SetTexture(0, nullptr);
    texture->Release();
  }
  // One picture for each frame: a frame that is not drawn again must still reach the present
  // handler.
  ASSERT_EQ(std::size(frames), shown[0].size());
  ASSERT_EQ(shown[0].size(), shown[1].size());
  for (std::size_t frame = 0; frame < shown[0].size(); ++frame) {
    EXPECT_EQ(shown[0][frame], shown[1][frame]) << "frame " << frame;
    // A kSame frame must match its predecessor and a vertex or state change must show. Texel
    // frames are left out, as nothing here ensures that the altered texel is visible; they are
    // only compared between the two devices.
    if (frame > 0 && frames[frame] != kTexel) {
      EXPECT_EQ(frames[frame] == kSame, shown[0][frame] == shown[0][frame - 1]) << "frame " << frame;
    }
  }
  // The frames equal to the one before (the one after the texture was written is drawn).
  EXPECT_EQ(6u, statistics[1].framesKept);
  EXPECT_EQ(0u, statistics[0].framesKept);
}

// A frame loop whose frames present nothing still clears the screen every frame, outside any scene: those
// clears are drawn as they come, a few to a batch, and are not left waiting for the device's end.
TEST(BandedDrawing, ClearsOutsideAnySceneAreDrawnAsTheyCome) {
  constexpr int kClears = 2000;
  TestDevice device(1024, 768, D3DFMT_X8R8G8B8, WithThreads(3));
  // The lowest blue bit alternates, so the last clear, number 1999, leaves 0xFF000001. Finding
  // that colour at the end shows that the clears kept their order.
  for (int i = 0; i < kClears; ++i) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | (i & 1), 1.0f, 0);
  // At least 2000 / 100 = 20 batches, so no more than 100 clears to a batch on average. The count
  // is taken before the pixels are read, because reading them needs the drawing finished and could
  // itself start a batch.
  EXPECT_GE(device->GetRasterStatistics().batches, static_cast<std::uint64_t>(kClears / 100));
  EXPECT_EQ(device.Pixels()[0], 0xFF000001u);
}

// The first argument is the thread count asked for and the second the cap. A cap of 0 sets no
// limit, so 3 stays 3, while 6 under a cap of 2 becomes 2.
TEST(BandedDrawing, ThreadCountFollowsTheOptionAndTheCap) {
  EXPECT_EQ(1, ResolveRasterThreads(1, 0));
  EXPECT_EQ(3, ResolveRasterThreads(3, 0));
  EXPECT_EQ(2, ResolveRasterThreads(6, 2));
  // Asking for 0 takes the machine's own count, still under the cap: eight hardware threads give 2
  // and one gives 1. The standard library may report 0 when it cannot tell, hence the floor of 1.
  EXPECT_EQ(std::min<int>(2, std::max(1u, std::thread::hardware_concurrency())), ResolveRasterThreads(0, 2));
  // The same cap, this time through the adapter's configuration, must reach the device itself.
  SoftwareAdapterConfig capped = WithThreads(6);
  capped.maxRasterThreads = 2;
  TestDevice device(8, 8, D3DFMT_X8R8G8B8, capped);
  EXPECT_EQ(2, device->GetRasterThreads());
}

}  // namespace
}  // namespace TS50::video::testing
