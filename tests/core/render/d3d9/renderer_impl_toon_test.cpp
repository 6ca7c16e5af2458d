// The toon-shading path of the back end: its programs, constants, states and textures as the device
// receives them, the normalisation cube map's life over the device events and its texels, and a toon
// quad drawn on the software device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/support/normalization_cube.h"

namespace TS50 {
namespace {

using namespace video;
using testing::NormalizationCubeTexel;

class RendererImplToon : public TTextureFixture {
 protected:
  // Makes the cube map as a completed reset does.
  void CompleteReset() {
    backEnd_->OnDeviceEvent(kDeviceReset);
    backEnd_->OnDeviceEvent(kDeviceResetComplete);
  }

  // A quad facing the eye (normal -z) over the whole target through an orthographic camera.
  void DrawToonQuad() {
    ASSERT_TRUE(renderer_->BeginDraw());
    backEnd_->Begin3d();
    TMat4 projection;
    projection.SetOrthoOffCenter(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    backEnd_->SetWorldTransform(TMat4());
    backEnd_->SetViewTransform(TMat4());
    backEnd_->SetProjectionTransform(projection);
    backEnd_->SetShadeMode(kShadeToon);
    backEnd_->SetCullMode(kCullNone);
    backEnd_->SetDepthTest(false);
    backEnd_->SetDepthWrite(false);
    const TNormalVertex quad[6] = {{-1, 1, 5, 0, 0, -1, 0, 0}, {1, 1, 5, 0, 0, -1, 1, 0},  {1, -1, 5, 0, 0, -1, 1, 1},
                                   {-1, 1, 5, 0, 0, -1, 0, 0}, {1, -1, 5, 0, 0, -1, 1, 1}, {-1, -1, 5, 0, 0, -1, 0, 1}};
    backEnd_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(quad, 6));
    renderer_->EndDraw();
  }

  static TLight DirectionalLight(float z, bool enabled, const TColor& diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f)) {
    TLight light;
    light.direction = TVec3(0.0f, 0.0f, z);
    light.diffuse = diffuse;
    light.enabled = enabled;
    return light;
  }

  std::array<float, 4> VertexConstant(UINT index) {
    std::array<float, 4> value{};
    EXPECT_EQ(D3D_OK, software_->GetVertexShaderConstantF(index, value.data(), 1));
    return value;
  }
  std::array<float, 4> PixelConstant(UINT index) {
    std::array<float, 4> value{};
    EXPECT_EQ(D3D_OK, software_->GetPixelShaderConstantF(index, value.data(), 1));
    return value;
  }
  IDirect3DBaseTexture9* BoundTexture(DWORD stage) {
    IDirect3DBaseTexture9* texture = nullptr;
    EXPECT_EQ(D3D_OK, software_->GetTexture(stage, &texture));
    if (texture) texture->Release();  // the device keeps its own binding
    return texture;
  }
};

// One draw with an earlier pass's light left disabled in front: the first enabled light fills c7 and
// pixel c3, c8 stays zero, pixel c2 is the material's diffuse colour with alpha 0.4; proxy and plain
// textures bind their device pixels on stages 3 and 2, the cube map on stage 0.
TEST_F(RendererImplToon, ADrawSetsTheProgramsConstantsStatesAndTextures) {
  CompleteReset();
  const auto sheet = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  const auto base = TProxyTexture::Create("toon base", TRect(0, 0, 2, 2), sheet, false);
  const auto ramp = MakeTexture(8, 1, std::vector<uint32_t>(8, 0xFF808080u));
  backEnd_->SetTexture(base);
  backEnd_->SetSecondaryTexture(ramp);
  TMaterial material;
  material.diffuse = TColor(0.25f, 0.5f, 0.75f, 1.0f);
  backEnd_->SetMaterial(material);
  backEnd_->SetLight(0, DirectionalLight(-1.0f, false));
  backEnd_->SetLight(1, DirectionalLight(0.5f, true, TColor(0.9f, 0.8f, 0.7f, 1.0f)));
  recording_->ClearCalls();
  DrawToonQuad();

  EXPECT_EQ(1u, recording_->CountCalls("CreatePixelShader"));
  EXPECT_EQ(1u, recording_->CountCalls("CreateVertexShader"));
  EXPECT_EQ(1u, recording_->CountCalls("SetVertexDeclaration"));
  EXPECT_EQ(0u, recording_->CountCalls("SetFVF"));
  EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, -0.5f, 1.0f}), VertexConstant(7));
  EXPECT_EQ((std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}), VertexConstant(8));
  EXPECT_EQ((std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.4f}), PixelConstant(2));
  EXPECT_EQ((std::array<float, 4>{0.9f, 0.8f, 0.7f, 1.0f}), PixelConstant(3));
  EXPECT_EQ(BoundTexture(3), sheet->GetData()->GetDeviceTexture());
  EXPECT_EQ(BoundTexture(2), ramp->GetData()->GetDeviceTexture());
  IDirect3DBaseTexture9* cube = BoundTexture(0);
  ASSERT_NE(nullptr, cube);
  EXPECT_EQ(D3DRTYPE_CUBETEXTURE, cube->GetType());
  DWORD value = 0;
  software_->GetTextureStageState(3, D3DTSS_COLOROP, &value);
  EXPECT_EQ(static_cast<DWORD>(D3DTOP_MODULATE), value);
  software_->GetSamplerState(3, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(static_cast<DWORD>(D3DTEXF_LINEAR), value);

  // The next 2D draw, with the very texture the toon draw had: no programs, and its texture on stage 0.
  recording_->ClearCalls();
  backEnd_->SetShadeMode(kShadeGouraud);
  ASSERT_TRUE(Begin2dFrame());
  renderer_->Get2dEffect()->SetTexture(base);
  DrawQuad(QuadFan(0, 0, 4, 4));
  End2dFrame();
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  software_->GetVertexShader(&vertexShader);
  software_->GetPixelShader(&pixelShader);
  EXPECT_EQ(nullptr, vertexShader);
  EXPECT_EQ(nullptr, pixelShader);
  EXPECT_EQ(BoundTexture(0), sheet->GetData()->GetDeviceTexture());
}

TEST_F(RendererImplToon, NoEnabledLightLeavesTheLightConstantsZero) {
  CompleteReset();
  backEnd_->SetLight(0, DirectionalLight(1.0f, false));
  DrawToonQuad();
  EXPECT_EQ((std::array<float, 4>{}), VertexConstant(7));
  EXPECT_EQ((std::array<float, 4>{}), VertexConstant(8));
  EXPECT_EQ((std::array<float, 4>{}), PixelConstant(3));
}

TEST_F(RendererImplToon, TheCubeMapLivesFromACompletedResetToTheNextLoss) {
  backEnd_->OnDeviceEvent(kDeviceReset);
  DrawToonQuad();
  EXPECT_EQ(nullptr, BoundTexture(0)) << "between events 1 and 0";
  backEnd_->OnDeviceEvent(kDeviceResetComplete);
  DrawToonQuad();
  EXPECT_NE(nullptr, BoundTexture(0));
  backEnd_->OnDeviceEvent(kDeviceResetComplete);  // no second cube map
  EXPECT_EQ(1u, recording_->CountCalls("CreateCubeTexture"));
  backEnd_->OnDeviceEvent(kDeviceLost);
  DrawToonQuad();
  EXPECT_EQ(nullptr, BoundTexture(0));
}

// Every texel of every face against the rule, and the two the rule's description names.
TEST_F(RendererImplToon, CubeFacesHoldTheNormalisationRule) {
  CompleteReset();
  DrawToonQuad();
  auto* cube = static_cast<IDirect3DCubeTexture9*>(BoundTexture(0));
  ASSERT_NE(nullptr, cube);
  auto texelAt = [&](int face, int i, int j) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, D3DLOCK_READONLY));
    const uint32_t texel = static_cast<const uint32_t*>(locked.pBits)[j * locked.Pitch / 4 + i];
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    return texel | 0xFF000000u;
  };
  EXPECT_EQ(0xFFFD7E7Eu, texelAt(D3DCUBEMAP_FACE_POSITIVE_X, 64, 64));  // (253, 126, 126)
  EXPECT_EQ(0xFF35C835u, texelAt(D3DCUBEMAP_FACE_NEGATIVE_X, 0, 0));    // (53, 200, 53)
  for (int face = 0; face < 6; ++face) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, D3DLOCK_READONLY));
    int wrong = 0;
    for (int j = 0; j < 128; ++j) {
      for (int i = 0; i < 128; ++i) {
        const uint32_t texel = static_cast<const uint32_t*>(locked.pBits)[j * locked.Pitch / 4 + i] | 0xFF000000u;
        wrong += texel != NormalizationCubeTexel(face, i, j) ? 1 : 0;
      }
    }
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    EXPECT_EQ(0, wrong) << "face " << face;
  }
}

// A ramp of distinct columns: the quad shows the column u = saturate(L . n) picks, where n is the -z
// face's quantised texel for the direction (0, 0, -1) and L the light's direction negated.
TEST_F(RendererImplToon, AToonQuadShowsTheRampColumnTheCubeMapGives) {
  CompleteReset();
  std::vector<uint32_t> columns;
  for (uint32_t i = 0; i < 8; ++i) columns.push_back(0xFF000000u | (0x10u * (i + 1)) << 16 | 0x40u << 8);
  const auto ramp = MakeTexture(8, 1, columns);
  const auto base = MakeTexture(1, 1, {0xFFFFFFFFu});
  const uint32_t texel = NormalizationCubeTexel(5, 64, 64);  // -z, centre
  const double normalZ = (texel & 0xFF) / 255.0 * 2.0 - 1.0;
  for (float strength : {0.2f, 0.55f, 0.9f}) {
    SCOPED_TRACE(strength);
    backEnd_->SetTexture(base);
    backEnd_->SetSecondaryTexture(ramp);
    backEnd_->SetFilter(kFilterPoint);
    TMaterial material;
    material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    backEnd_->SetMaterial(material);
    backEnd_->SetLight(0, DirectionalLight(strength, true));
    ClearScreen(0xFF000000u);
    DrawToonQuad();
    const double u = std::clamp(-strength * normalZ, 0.0, 1.0);
    const uint32_t expected = columns[std::min(7, static_cast<int>(std::floor(u * 8.0)))];
    ExpectScreen(TRect(0, 0, 64, 64), expected, 0);
  }
}

}  // namespace
}  // namespace TS50
