// The 3D, toon-shading and inking passes over a renderer on the recording software device: which lights
// and ambient colour a pass sets, lights an earlier pass leaves behind, and what an inking pass draws
// for each primitive type and vertex format.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/model3d/effect3d.h"
#include "core/model3d/inking_effect.h"
#include "core/model3d/silhouette_buffers.h"
#include "core/model3d/toon_shading_effect.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

// A light told apart from the others by its red diffuse channel.
TLight Light(float red, bool enabled = true) {
  TLight light;
  light.diffuse = {red, 0.5f, 0.25f, 1.0f};
  light.enabled = enabled;
  return light;
}

TNormalVertex Vertex(float x, float y, float z, float nz) { return {x, y, z, 0.0f, 0.0f, nz, 0.0f, 0.0f}; }

// A triangle in front of the eye (the identity transforms of a new 3D block look along +z).
const std::vector<TNormalVertex> kTriangle = {Vertex(-0.5f, -0.5f, 0.5f, -1.0f), Vertex(0.0f, 0.5f, 0.5f, -1.0f),
                                              Vertex(0.5f, -0.5f, 0.5f, -1.0f)};

class Effects3d : public TRenderFixture {
 protected:
  void TearDown() override {
    FreeSilhouetteBuffers();
    TRenderFixture::TearDown();
  }

  // One 3D frame drawing the vertices with the effect.
  void Draw(const std::shared_ptr<TEffect>& effect, int primitiveType, const TVertexArray& vertices,
            const std::vector<uint16_t>& indices = {}) {
    ASSERT_TRUE(renderer_->BeginDraw());
    ASSERT_TRUE(renderer_->Begin3d());
    renderer_->SetEffect(effect);
    if (indices.empty()) {
      renderer_->DrawVertices(primitiveType, vertices);
    } else {
      renderer_->DrawIndexedVertices(primitiveType, vertices, indices.data(), static_cast<int>(indices.size()));
    }
    renderer_->End3d();
    renderer_->EndDraw(false);
  }
  void Draw(const std::shared_ptr<TEffect>& effect) {
    Draw(effect, kTriangleList, TVertexArray::FromNormalVertices(kTriangle.data(), 3));
  }

  // The red diffuse channel of each device light 0..count-1, or -1 for a light the device has disabled.
  std::vector<float> DeviceLights(int count) {
    std::vector<float> reds;
    for (int i = 0; i < count; ++i) {
      video::BOOL enabled = 0;
      video::D3DLIGHT9 light{};
      const bool known = video::SUCCEEDED(software_->GetLightEnable(i, &enabled));
      reds.push_back(known && enabled && video::SUCCEEDED(software_->GetLight(i, &light)) ? light.Diffuse.r : -1.0f);
    }
    return reds;
  }

  std::vector<float> PendingLights() {
    std::vector<float> reds;
    for (const TLight& light : backEnd_->GetPendingState().lights) reds.push_back(light.enabled ? light.diffuse.r : -1);
    return reds;
  }

  // Triangles the recorded draw calls drew.
  int DrawnTriangles() {
    int triangles = 0;
    for (const auto& call : recording_->CallsNamed("DrawPrimitiveUP")) triangles += static_cast<int>(call.args[1]);
    for (const auto& call : recording_->CallsNamed("DrawIndexedPrimitiveUP")) triangles += static_cast<int>(call.args[3]);
    return triangles;
  }
};

TEST_F(Effects3d, OwnLightsComeFirstThenTheScenesUpToFour) {
  auto effect = T3dEffect::Create();
  effect->SetLight(0, Light(0.1f));
  effect->SetLight(2, Light(0.3f));
  renderer_->SetSceneLights({Light(0.5f), Light(0.6f, false), Light(0.7f), Light(0.8f)});
  Draw(effect);
  EXPECT_EQ(DeviceLights(5), (std::vector<float>{0.1f, 0.3f, 0.5f, 0.7f, -1.0f}));

  auto toon = TToonShadingEffect::Create();
  toon->SetLight(0, Light(0.2f));
  toon->SetLight(1, Light(0.3f));
  toon->SetLight(2, Light(0.4f));
  toon->Apply(*backEnd_, renderer_->GetState());
  EXPECT_EQ(PendingLights(), (std::vector<float>{0.2f, 0.3f, 0.4f, -1.0f})) << "the scene's lights are not reached";
}

TEST_F(Effects3d, APassWithFewerLightsSwitchesTheEarlierPassesLightsOff) {
  auto four = T3dEffect::Create();
  const float reds[] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int slot = 0; slot < T3dEffect::kLightSlots; ++slot) four->SetLight(slot, Light(reds[slot]));
  Draw(four);
  ASSERT_EQ(DeviceLights(4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  auto one = T3dEffect::Create();
  one->SetLight(3, Light(0.9f));
  Draw(one);
  EXPECT_EQ(DeviceLights(4), (std::vector<float>{0.9f, -1.0f, -1.0f, -1.0f}));

  // The toon pass holds three lights at most: the fourth an earlier pass set goes off too.
  Draw(four);
  auto toon = TToonShadingEffect::Create();
  toon->SetLight(1, Light(0.6f));
  toon->Apply(*backEnd_, renderer_->GetState());
  EXPECT_EQ(PendingLights(), (std::vector<float>{0.6f, -1.0f, -1.0f, -1.0f}));
}

TEST_F(Effects3d, AmbientColourIsTheScenesUnlessThePassBringsItsOwn) {
  auto effect = T3dEffect::Create();
  effect->SetAmbient({0.5f, 0.5f, 0.5f, 1.0f});
  TRendererState& state = renderer_->GetState();
  const TColor sceneColours[] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.4f, 0.5f, 0.6f, 1.0f}};
  for (const TColor& scene : sceneColours) {
    renderer_->SetAmbientColor(scene);
    effect->Apply(*backEnd_, state);
    EXPECT_EQ(backEnd_->GetPendingState().ambient, scene);
  }
  effect->SetUseAmbient(true);
  effect->Apply(*backEnd_, state);
  EXPECT_EQ(backEnd_->GetPendingState().ambient, effect->GetAmbient());

  // A toon pass without its own ambient colour keeps the one the previous pass set.
  auto toon = TToonShadingEffect::Create();
  toon->Apply(*backEnd_, state);
  EXPECT_EQ(backEnd_->GetPendingState().ambient, effect->GetAmbient());
  toon->SetUseAmbient(true);
  toon->SetAmbient({0.0f, 1.0f, 0.0f, 1.0f});
  toon->Apply(*backEnd_, state);
  EXPECT_EQ(backEnd_->GetPendingState().ambient, toon->GetAmbient());
}

TEST_F(Effects3d, SceneSettersDrawWhatWasBatchedWithTheOldValues) {
  auto effect = T3dEffect::Create();
  effect->SetMaterial({{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0.0f});
  ASSERT_TRUE(renderer_->BeginDraw());
  ASSERT_TRUE(renderer_->Begin3d());
  renderer_->SetEffect(effect);
  renderer_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(kTriangle.data(), 3));
  EXPECT_EQ(DrawCalls(), 0u) << "batched";
  renderer_->SetAmbientColor({1, 0, 0, 1});
  EXPECT_EQ(DrawCalls(), 1u);
  renderer_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(kTriangle.data(), 3));
  renderer_->SetSceneLights({Light(1.0f)});
  EXPECT_EQ(DrawCalls(), 2u);
  EXPECT_EQ(renderer_->GetSceneLights().size(), 1u);
  renderer_->End3d();
  renderer_->EndDraw(false);
}

TEST_F(Effects3d, ToonPassBindsItsRampsAndSelectsTheToonPath) {
  auto first = MakeTexture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  auto second = MakeTexture(1, 1, {0xFF808080u});
  auto toon = TToonShadingEffect::Create();
  toon->SetRampTextures(first, second);
  toon->SetMaterial({{0.5f, 0.5f, 0.5f, 1}, {}, {}, {}, 0.0f});
  EXPECT_EQ(toon->GetTexture(), first);
  EXPECT_TRUE(toon->Apply(*backEnd_, renderer_->GetState()));
  const TRenderState& pending = backEnd_->GetPendingState();
  EXPECT_EQ(pending.texture, first);
  EXPECT_EQ(pending.secondaryTexture, second);
  EXPECT_EQ(pending.shadeMode, kShadeToon);
  EXPECT_EQ(pending.material, toon->GetMaterial());
  EXPECT_EQ(pending.cullMode, kCullCounterClockwise);
  EXPECT_EQ(pending.depthTest, 1);

  // Without ramps the pass is still applied, with no texture bound.
  auto bare = TToonShadingEffect::Create();
  EXPECT_TRUE(bare->Apply(*backEnd_, renderer_->GetState()));
  EXPECT_EQ(backEnd_->GetPendingState().texture, nullptr);
  EXPECT_EQ(backEnd_->GetPendingState().secondaryTexture, nullptr);
}

TEST_F(Effects3d, InkingApplyTurnsThePassIntoFlatInkAndLetsTheEffectDraw) {
  auto ink = TInkingEffect::Create();
  const TColor red(1.0f, 0.0f, 0.0f, 1.0f);
  ink->SetInkColor(red);
  ink->IsDirty();
  EXPECT_FALSE(ink->Apply(*backEnd_, renderer_->GetState()));
  const TRenderState& pending = backEnd_->GetPendingState();
  EXPECT_EQ(pending.shadeMode, kShadeFlat);
  EXPECT_EQ(pending.cullMode, kCullNone);
  EXPECT_EQ(pending.material, (TMaterial{red, red, red, red, 0.0f}));
  EXPECT_EQ(pending.ambient, red);
  EXPECT_TRUE(ink->GetUseAmbient());
  EXPECT_TRUE(ink->IsDirty()) << "the first Apply changed the material";
  ink->Apply(*backEnd_, renderer_->GetState());
  EXPECT_FALSE(ink->IsDirty()) << "nothing changed the second time";
  EXPECT_EQ(ink->GetCullMode(), kCullCounterClockwise) << "the effect keeps its own cull mode";
}

// A mesh whose corner 0 faces away from the eye and corners 1 and 2 face it, then 3 and 4 away again:
// taken as a list its one triangle crosses the silhouette; as a strip three do, as a fan two.
const std::vector<TNormalVertex> kFacingMesh = {Vertex(0.0f, 0.6f, 0.5f, 1.0f), Vertex(-0.6f, 0.0f, 0.5f, -1.0f),
                                                Vertex(0.0f, -0.6f, 0.5f, -1.0f), Vertex(0.6f, 0.1f, 0.5f, 1.0f),
                                                Vertex(0.5f, 0.6f, 0.5f, 1.0f)};

TEST_F(Effects3d, InkingDrawsTheOutlinesOfTheTrianglesThePrimitiveForms) {
  const std::vector<TColorVertex> colourMesh = {{0, 0.6f, 0.5f, 0, 0, 0}, {-0.6f, 0, 0.5f, 0, 0, 0},
                                                {0, -0.6f, 0.5f, 0, 0, 0}};
  const std::vector<uint16_t> inOrder = {0, 1, 2, 3, 4};
  const auto normal = TVertexArray::FromNormalVertices(kFacingMesh.data(), 5);
  struct Case {
    const char* name;
    int primitiveType;
    TVertexArray vertices;
    std::vector<uint16_t> indices;
    int strips;  // two triangles each
  };
  const Case cases[] = {
      {"list", kTriangleList, normal, {}, 1},
      {"indexed list", kTriangleList, normal, inOrder, 1},
      {"strip", kTriangleStrip, normal, {}, 3},
      {"indexed strip", kTriangleStrip, normal, inOrder, 3},
      {"strip with repeated corners", kTriangleStrip, normal, {0, 1, 2, 2, 2, 3, 4}, 2},
      {"fan", kTriangleFan, normal, {}, 2},
      {"indexed fan", kTriangleFan, normal, inOrder, 2},
      {"points", kPointList, normal, {}, 0},
      {"lines", kLineList, normal, {}, 0},
      {"line strip", kLineStrip, normal, {}, 0},
      {"colour vertices", kTriangleList, TVertexArray::FromColorVertices(colourMesh.data(), 3), {}, 0},
      {"no vertices", kTriangleList, TVertexArray::FromNormalVertices(kFacingMesh.data(), 0), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording_->ClearCalls();
    auto ink = TInkingEffect::Create();
    Draw(ink, c.primitiveType, c.vertices, c.indices);
    EXPECT_EQ(DrawnTriangles(), 2 * c.strips);
  }
}

TEST_F(Effects3d, InkingDrawsNoSurfaceAndNoOutlineForATriangleFacingTheEye) {
  Draw(TInkingEffect::Create());
  EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(Effects3d, InkStripsAreDrawnOverTheViewportAndTheMatricesComeBack) {
  ClearScreen(0xFF0000FFu);
  auto ink = TInkingEffect::Create();
  ink->SetInkColor({0.0f, 1.0f, 0.0f, 1.0f});
  ink->SetWidth(4.0f);
  ASSERT_TRUE(renderer_->BeginDraw());
  ASSERT_TRUE(renderer_->Begin3d());
  TMat4 world;
  world[3] = TVec4(0.0f, 0.0f, 0.25f, 1.0f);
  renderer_->SetWorldMatrix(world);
  renderer_->SetEffect(ink);
  renderer_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(kFacingMesh.data(), 3));
  const TMat4 after = renderer_->GetWorldMatrix();
  renderer_->End3d();
  renderer_->EndDraw(false);
  EXPECT_EQ(after[3].z, 0.25f);
  EXPECT_EQ(after[0].x, 1.0f);
  // The silhouette crosses the triangle from the middle of edge 0-1 to the middle of edge 2-0: from
  // (-0.3, 0.3) to (0, 0), pixels (22.4, 22.4) to (32, 32) of the 64 x 64 viewport.
  EXPECT_EQ(PixelAt(27, 27), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(27, 20), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(10, 50), 0xFF0000FFu);
}

}  // namespace
}  // namespace TS50
