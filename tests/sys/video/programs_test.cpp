// The built-in programs: token streams the device accepts or refuses, cube faces chosen by direction,
// and the toon pair drawing a quad whose colour is the ramp column the test works out through the
// normalisation cube map.
#include <algorithm>
#include <cmath>

#include "sys/video/builtin_programs.h"
#include "sys/video/software/raster/texture_sampler.h"
#include "tests/support/normalization_cube.h"
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

using TS50::testing::NormalizationCubeTexel;
using TS50::testing::kNormalizationFaceSize;

TEST(Programs, OnlyStreamsNamingABuiltInProgramOfTheKindMakeShaders) {
  TestDevice device(4, 4);
  const std::vector<DWORD> vertexTokens = BuiltInProgramTokens(BuiltInProgram::kToonVertex);
  const std::vector<DWORD> pixelTokens = BuiltInProgramTokens(BuiltInProgram::kToonPixel);
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVertexShader(vertexTokens.data(), &vertexShader));
  ASSERT_EQ(D3D_OK, device->CreatePixelShader(pixelTokens.data(), &pixelShader));
  UINT size = 0;
  EXPECT_EQ(D3D_OK, vertexShader->GetFunction(nullptr, &size));
  EXPECT_EQ(vertexTokens.size() * sizeof(DWORD), size);
  vertexShader->Release();
  pixelShader->Release();

  std::vector<DWORD> unknownTag = vertexTokens;
  unknownTag[2] ^= 1;
  const std::vector<DWORD> bytecode{D3DVS_VERSION(1, 1), 0x00000001, 0x0000FFFF};  // a real instruction: refused
  for (const std::vector<DWORD>* tokens : {&pixelTokens, static_cast<const std::vector<DWORD>*>(&unknownTag), &bytecode}) {
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexShader(tokens->data(), &shader));
    EXPECT_EQ(nullptr, shader);
  }
  IDirect3DPixelShader9* shader = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->CreatePixelShader(vertexTokens.data(), &shader));
}

// Direct3D's face choice and orientation: a direction's major axis picks the face; within it s and t
// run as the normalisation cube's rule lays its texels out.
TEST(Programs, CubeFacesAreChosenByDirectionWithDirect3DsOrientation) {
  struct Case {
    double x, y, z;
    int face;
    double s, t;
  };
  const Case cases[] = {
      {1, 0, 0, D3DCUBEMAP_FACE_POSITIVE_X, 0.5, 0.5},   {-1, 0, 0, D3DCUBEMAP_FACE_NEGATIVE_X, 0.5, 0.5},
      {0, 2, 0, D3DCUBEMAP_FACE_POSITIVE_Y, 0.5, 0.5},   {0, -1, 0, D3DCUBEMAP_FACE_NEGATIVE_Y, 0.5, 0.5},
      {0, 0, 3, D3DCUBEMAP_FACE_POSITIVE_Z, 0.5, 0.5},   {0, 0, -1, D3DCUBEMAP_FACE_NEGATIVE_Z, 0.5, 0.5},
      // Near the axes: (1, -t, -s) on +x, (-1, -t, s) on -x, (s, 1, t) on +y, (s, -1, -t) on -y,
      // (s, -t, 1) on +z, (-s, -t, -1) on -z, with s, t in -1..1 mapping to 0..1.
      {1, 0.5, -0.25, D3DCUBEMAP_FACE_POSITIVE_X, 0.625, 0.25},
      {-1, 0.5, -0.25, D3DCUBEMAP_FACE_NEGATIVE_X, 0.375, 0.25},
      {0.5, 1, -0.25, D3DCUBEMAP_FACE_POSITIVE_Y, 0.75, 0.375},
      {0.5, -1, -0.25, D3DCUBEMAP_FACE_NEGATIVE_Y, 0.75, 0.625},
      {0.5, 0.25, 1, D3DCUBEMAP_FACE_POSITIVE_Z, 0.75, 0.375},
      {0.5, 0.25, -1, D3DCUBEMAP_FACE_NEGATIVE_Z, 0.25, 0.375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ", " << c.z << ")");
    CubeFaceCoordinates face;
    ASSERT_TRUE(ChooseCubeFace(c.x, c.y, c.z, &face));
    EXPECT_EQ(c.face, face.face);
    EXPECT_DOUBLE_EQ(c.s, face.s);
    EXPECT_DOUBLE_EQ(c.t, face.t);
  }
  CubeFaceCoordinates face;
  EXPECT_FALSE(ChooseCubeFace(0, 0, 0, &face));
  EXPECT_FALSE(ChooseCubeFace(std::nan(""), 0, 1, &face));
}

// Six faces of 2 x 2 texels, each texel its own colour: samples along the axes land on a face's centre
// (the point filter takes texel (1, 1)), samples near them on the quadrant the orientation gives.
TEST(Programs, CubeSamplesReadTheChosenFaceWithinItself) {
  std::vector<std::uint32_t> texels(6 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 10);
  auto levels = std::make_shared<TextureLevels>();
  levels->faceCount = 6;
  for (int face = 0; face < 6; ++face) levels->views.push_back({texels.data() + face * 4, 2, 2, 2, 0});
  SamplerSetup sampler;
  sampler.cube = true;
  sampler.levels = levels;
  auto blue = [](const ProgramRegister& c) { return static_cast<int>(std::lround(c[2] * 255.0f)); };
  const double axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const auto& a = axes[face];
    EXPECT_EQ((face * 4 + 3) * 10, blue(SampleForProgram(sampler, float(a[0]), float(a[1]), float(a[2]))));
  }
  // +x near its axis, up and towards -z: s = 0.625 (column 1), t = 0.25 (row 0).
  EXPECT_EQ(1 * 10, blue(SampleForProgram(sampler, 1.0f, 0.5f, -0.25f)));
  // Far off the face: clamped within it, never read from a neighbour.
  EXPECT_EQ(0 * 10, blue(SampleForProgram(sampler, 1.0f, 0.999f, 0.999f)));
  const ProgramRegister unbound = SampleForProgram(SamplerSetup{}, 0.5f, 0.5f, 0.0f);
  EXPECT_EQ((ProgramRegister{0.0f, 0.0f, 0.0f, 1.0f}), unbound);
}

struct ToonVertex {
  float x, y, z, nx, ny, nz, u, v;
};

// The toon pair over a full-target quad facing the eye (normal -z): the cube map gives the normal of
// direction (0, 0, -1) as quantised by its rule, the first light's direction makes the ramp coordinate
// u, and the pixel is ramp column floor(8 u) times c2 times c3.
TEST(Programs, ToonQuadShowsTheRampColumnTheNormalMapGives) {
  const D3DCOLOR ramp[8] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000,
                            0xFF500000, 0xFF600000, 0xFF700000, 0xFF800000};
  // The -z face's texel the point filter reads for (0, 0, -1): (64, 64).
  const std::uint32_t normalTexel = NormalizationCubeTexel(D3DCUBEMAP_FACE_NEGATIVE_Z, 64, 64);
  double normal[3];
  for (int c = 0; c < 3; ++c) normal[c] = ((normalTexel >> (16 - 8 * c)) & 0xFF) / 255.0 * 2.0 - 1.0;

  for (UINT threads : {1u, 4u}) {
    for (float strength : {0.1f, 0.45f, 0.8f}) {
      SCOPED_TRACE(::testing::Message() << "light " << strength << ", threads " << threads);
      TestDevice device(8, 8, D3DFMT_X8R8G8B8, WithThreads(threads));
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      device.ClearTarget(kBlack);

      IDirect3DCubeTexture9* cube = nullptr;
      ASSERT_EQ(D3D_OK, device->CreateCubeTexture(128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
      for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0));
        for (int j = 0; j < kNormalizationFaceSize; ++j) {
          auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + j * locked.Pitch);
          for (int i = 0; i < kNormalizationFaceSize; ++i) row[i] = NormalizationCubeTexel(face, i, j);
        }
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
      }
      IDirect3DTexture9* rampTexture = device.MakeTexture(8, 1, std::vector<std::uint32_t>(ramp, ramp + 8));
      IDirect3DTexture9* base = device.MakeTexture(1, 1, {0xFFFFFFFF});
      device->SetTexture(0, cube);
      device->SetTexture(2, rampTexture);
      device->SetTexture(3, base);

      const std::vector<DWORD> vertexTokens = BuiltInProgramTokens(BuiltInProgram::kToonVertex);
      const std::vector<DWORD> pixelTokens = BuiltInProgramTokens(BuiltInProgram::kToonPixel);
      IDirect3DVertexShader9* vertexShader = nullptr;
      IDirect3DPixelShader9* pixelShader = nullptr;
      ASSERT_EQ(D3D_OK, device->CreateVertexShader(vertexTokens.data(), &vertexShader));
      ASSERT_EQ(D3D_OK, device->CreatePixelShader(pixelTokens.data(), &pixelShader));
      device->SetVertexShader(vertexShader);
      device->SetPixelShader(pixelShader);
      const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                            {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                            D3DDECL_END()};
      IDirect3DVertexDeclaration9* declaration = nullptr;
      ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
      device->SetVertexDeclaration(declaration);

      // c0..c3 identity (clip position = input), c4..c6 identity, c7 the light, c8 zero.
      float vertexConstants[9][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                     {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -strength, 1},
                                     {0, 0, 0, 0}};
      device->SetVertexShaderConstantF(0, &vertexConstants[0][0], 9);
      const float pixelConstants[2][4] = {{1.0f, 0.5f, 1.0f, 0.4f}, {1.0f, 1.0f, 1.0f, 1.0f}};
      device->SetPixelShaderConstantF(2, &pixelConstants[0][0], 2);

      const ToonVertex corners[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                     {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                     {1, -1, 0.5f, 0, 0, -1, 1, 1},
                                     {-1, -1, 0.5f, 0, 0, -1, 0, 1}};
      const std::vector<ToonVertex> quad = QuadTriangles(corners);
      device->BeginScene();
      ASSERT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ToonVertex)));
      device->EndScene();

      const double u = std::clamp(-strength * normal[2], 0.0, 1.0);
      const std::uint32_t column = ramp[std::min(7, static_cast<int>(std::floor(u * 8.0)))];
      const int red = static_cast<int>((column >> 16) & 0xFF);
      for (std::uint32_t pixel : device.Pixels()) ASSERT_EQ(0xFF000000u | static_cast<std::uint32_t>(red) << 16, pixel);

      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
      device->SetVertexDeclaration(nullptr);
      for (DWORD stage : {0u, 2u, 3u}) device->SetTexture(stage, nullptr);
      declaration->Release();
      vertexShader->Release();
      pixelShader->Release();
      cube->Release();
      rampTexture->Release();
      base->Release();
    }
  }
}

}  // namespace
}  // namespace TS50::video::testing
