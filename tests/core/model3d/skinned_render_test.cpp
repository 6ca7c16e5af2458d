// A skinned model from a scene file drawn on the software device, against an image this test works out
// by itself: its own skinning, the fixed-function vertex lighting formula, the projection, pixel-centre
// coverage and colours interpolated over each triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/vectorlist.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/effect_record_creators.h"
#include "core/model3d/inking_effect.h"
#include "core/model3d/toon_shading_effect.h"
#include "core/model3d/model.h"
#include "core/model3d/schema_conversions.h"
#include "core/model3d/silhouette_buffers.h"
#include "core/model3d/skeletal_animation.h"
#include "schema/effect.pb.h"
#include "tests/core/model3d/scene_fixture.h"

namespace TS50 {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kBackground = 0xFF203040u;
// The strip: four columns of two vertices; the first two columns follow the root bone, the last two
// the joint, which the file's animation turns about y so far that the last quad faces away.
constexpr float kColumns[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
constexpr float kHalfHeight = 0.75f;
constexpr float kJointX = 1.0f;  // where the writer puts bone 1 at rest
const double kTurn = 120.0 * 3.14159265358979 / 180.0;
// The model's world matrix moves it off the pixel grid and away from the eye (which the outline's
// facing test needs).
constexpr float kWorldX = 0.1f, kWorldY = 0.07f, kWorldZ = 5.0f;
// The orthographic view volume: x and y -2..2, z 3..7.
constexpr float kExtent = 2.0f;

const TColor kMaterialDiffuse(0.8f, 0.6f, 0.4f, 1.0f);
const TColor kMaterialAmbient(0.5f, 0.5f, 1.0f, 1.0f);
const TColor kSceneAmbient(0.2f, 0.3f, 0.4f, 1.0f);
const TColor kLightDiffuse(1.0f, 0.9f, 0.8f, 1.0f);
const TVec3 kLightDirection(0.70710678f, 0.0f, 0.70710678f);

struct TExpectedVertex {
  double x, y;         // screen pixels, pixel centres on integers
  double colour[4];    // r, g, b, a in 0..1
};

// Bind position of strip vertex i (column i / 2, bottom first, so that the first triangle faces the eye).
TVec3 BindPosition(int i) { return {kColumns[i / 2], (i % 2 == 0) ? -kHalfHeight : kHalfHeight, 0.0f}; }
bool FollowsJoint(int i) { return i / 2 >= 2; }

// The scene file: the skin, its model with a skeleton and a lit 3D effect, and the turning animation.
TSceneWriter WriteScene() {
  TSceneWriter writer;
  std::vector<TVec3> positions;
  for (int i = 0; i < 8; ++i) positions.push_back(BindPosition(i));
  TsProtoBuf::Skin& skin = writer.AddSkin("strip", positions, {"Root", "Joint"});
  TsProtoBuf::Mesh& bind = *skin.mutable_bind_mesh();
  bind.set_primitive(TsProtoBuf::kPrimitiveTriangleStrip);
  for (int i = 0; i < 8; ++i) {
    bind.add_indices(i);
    Vec3ToProto({0.0f, 0.0f, -1.0f}, *bind.mutable_vertices(i)->mutable_normal());  // towards the eye
    skin.mutable_influences(i)->set_bones(0, FollowsJoint(i) ? 1 : 0);
  }
  TMat4 jointInverseBind;
  jointInverseBind[0].w = -kJointX;
  Mat4ToProto(jointInverseBind, *skin.mutable_inverse_bind(1));

  TsProtoBuf::Model& model = writer.AddModel("figure", {"strip"});
  SetSkeleton(model, "rig", {{"Root", "root", -1}, {"Joint", "joint", 0}});
  T3dEffect effect;
  TMaterial material;
  material.diffuse = kMaterialDiffuse;
  material.ambient = kMaterialAmbient;
  effect.SetMaterial(material);
  effect.SetShadeMode(kShadeGouraud);
  effect.SaveToProto(*model.mutable_meshes(0)->mutable_effect());

  TsProtoBuf::SkeletalAnimation& turn = writer.AddAnimation("turn", 1.0f, {"joint"}, 1);
  TsProtoBuf::SkeletalAnimation::AnimationChannel& channel = *turn.mutable_channels(0);
  Vec4ToProto({0.0f, static_cast<float>(std::sin(kTurn / 2)), 0.0f, static_cast<float>(std::cos(kTurn / 2))},
              *channel.mutable_rotations(0)->mutable_xyzw());
  Vec3ToProto({kJointX, 0.0f, 0.0f}, *channel.mutable_translations(0));
  return writer;
}

// The strip's vertices as this test expects the device to see them. The turn is the matrix the
// quaternion formula of the skeletal animations gives for (0, sin t/2, 0, cos t/2): x' = x cos t - z sin t,
// z' = x sin t + z cos t.
std::vector<TExpectedVertex> ExpectedVertices() {
  const double c = std::cos(kTurn), s = std::sin(kTurn);
  const double lightLength = std::sqrt(double(Dot(kLightDirection, kLightDirection)));
  std::vector<TExpectedVertex> vertices;
  for (int i = 0; i < 8; ++i) {
    const TVec3 bind = BindPosition(i);
    double x = bind.x, y = bind.y;
    double n[3] = {0.0, 0.0, -1.0};
    if (FollowsJoint(i)) {
      const double dx = x - kJointX, z = bind.z;
      x = kJointX + dx * c - z * s;
      const double nx = n[0], nz = n[2];
      n[0] = nx * c - nz * s;
      n[2] = nx * s + nz * c;
    }
    x += kWorldX;
    y += kWorldY;
    // Lit in world space (the view is the identity): material ambient times the scene's ambient colour
    // plus material diffuse times light diffuse times N.L, L pointing to the light; clamped.
    const double nDotL =
        std::max(0.0, -(n[0] * kLightDirection.x + n[1] * kLightDirection.y + n[2] * kLightDirection.z) / lightLength);
    TExpectedVertex v{};
    const float ma[3] = {kMaterialAmbient.r, kMaterialAmbient.g, kMaterialAmbient.b};
    const float md[3] = {kMaterialDiffuse.r, kMaterialDiffuse.g, kMaterialDiffuse.b};
    const float ga[3] = {kSceneAmbient.r, kSceneAmbient.g, kSceneAmbient.b};
    const float ld[3] = {kLightDiffuse.r, kLightDiffuse.g, kLightDiffuse.b};
    for (int k = 0; k < 3; ++k) v.colour[k] = std::clamp(ma[k] * ga[k] + md[k] * ld[k] * nDotL, 0.0, 1.0);
    v.colour[3] = kMaterialDiffuse.a;
    // Orthographic projection onto the 64 x 64 viewport.
    v.x = (x / kExtent + 1.0) * 0.5 * kSize;
    v.y = (1.0 - y / kExtent) * 0.5 * kSize;
    vertices.push_back(v);
  }
  return vertices;
}

// Signed distance of (px, py) from the line through a and b, positive on the left.
double EdgeDistance(const TExpectedVertex& a, const TExpectedVertex& b, double px, double py) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  return ((px - a.x) * ey - (py - a.y) * ex) / std::sqrt(ex * ex + ey * ey);
}

enum class TCoverage { kOutside, kInside, kUncertain };

struct TExpectedPixel {
  TCoverage coverage = TCoverage::kOutside;
  std::array<double, 4> colour{};  // 0..255
};

// Pixel centres within 1/16 pixel of a triangle's edge may go either way (vertices snap to 1/16). The
// strip's first triangle faces the eye; a later one whose corners turn the other way (every second
// triangle of a strip counted in reverse) faces away and is culled.
std::vector<TExpectedPixel> ExpectedImage(const std::vector<TExpectedVertex>& strip) {
  constexpr double kMargin = 1.0 / 16.0;
  std::vector<TExpectedPixel> image(kSize * kSize);
  const auto winding = [&](size_t t) {
    const double area = EdgeDistance(strip[t], strip[t + 1], strip[t + 2].x, strip[t + 2].y);
    return (area > 0) == (t % 2 == 0);
  };
  for (size_t t = 0; t + 2 < strip.size(); ++t) {
    if (winding(t) != winding(0)) continue;
    const TExpectedVertex* v[3] = {&strip[t], &strip[t + 1], &strip[t + 2]};
    const double area = EdgeDistance(*v[0], *v[1], v[2]->x, v[2]->y);
    const double sign = area > 0 ? 1.0 : -1.0;
    for (int py = 0; py < kSize; ++py) {
      for (int px = 0; px < kSize; ++px) {
        double distance[3];
        for (int e = 0; e < 3; ++e) distance[e] = sign * EdgeDistance(*v[e], *v[(e + 1) % 3], px, py);
        TExpectedPixel& pixel = image[py * kSize + px];
        const double nearest = std::min({distance[0], distance[1], distance[2]});
        if (std::fabs(nearest) <= kMargin) {
          pixel.coverage = TCoverage::kUncertain;
          continue;
        }
        if (nearest < 0 || pixel.coverage == TCoverage::kUncertain) continue;
        // Barycentric weights: each vertex's weight is its opposite edge's distance over its own.
        pixel.coverage = TCoverage::kInside;
        for (int k = 0; k < 4; ++k) {
          double value = 0.0;
          for (int e = 0; e < 3; ++e) {
            const double opposite = distance[(e + 1) % 3];
            const double height = sign * EdgeDistance(*v[(e + 1) % 3], *v[(e + 2) % 3], v[e]->x, v[e]->y);
            value += opposite / height * v[e]->colour[k];
          }
          pixel.colour[k] = value * 255.0;
        }
      }
    }
  }
  return image;
}

std::array<double, 4> ChannelsOf(uint32_t pixel) {
  return {double((pixel >> 16) & 0xFF), double((pixel >> 8) & 0xFF), double(pixel & 0xFF), double(pixel >> 24)};
}

// Screen x of the strip's second and third columns as drawn: the quad between them is the one the
// turn bends away from the eye.
double ScreenX(const std::vector<TExpectedVertex>& strip, int column) { return strip[column * 2].x; }

class SkinnedRender : public TSceneFixture {
 protected:
  void SetUp() override {
    TSceneFixture::SetUp();
    Register3dEffectRecordCreators();
  }

  void TearDown() override {
    FreeSilhouetteBuffers();
    TSceneFixture::TearDown();
  }

  // Draws the file's model, its animation applied, with the scene's light and ambient colour; change
  // may put another effect in place of the file's.
  void DrawFigure(const std::function<std::shared_ptr<TEffect>(const std::shared_ptr<TEffect>&)>& change = {}) {
    const TSceneWriter scene = WriteScene();
    UseScenes({{"figure.p3d", &scene}});
    const auto container = LoadScene("figure.p3d");
    ASSERT_EQ(container->GetLoadState(), TAssetLoadState::kLoaded);
    const auto model = AssetCast<TSkinnedModel>(container->GetModel("figure"));
    const auto turn = AssetCast<T3dAnimation>(container->GetAnimation("turn"));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(turn, nullptr);
    ASSERT_EQ(model->GetMeshDataList().Size(), 1);
    std::shared_ptr<TEffect>& effect = model->GetMeshDataList().Front().effect;
    ASSERT_TRUE(effect && effect->IsKindOf(T3dEffect::ClassId()));
    if (change) effect = change(effect);

    TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
    states.PushBack(std::make_shared<T3dAnimationInstance>(turn, TClock::Create(), 1.0f));
    TLight light;
    light.diffuse = kLightDiffuse;
    light.direction = kLightDirection;

    ClearScreen(kBackground);
    ASSERT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
    renderer_->SetViewMatrix(TMat4());
    renderer_->SetProjectionMatrix(
        TMat4().SetOrthoOffCenter(-kExtent, kExtent, -kExtent, kExtent, kWorldZ - kExtent, kWorldZ + kExtent));
    renderer_->SetSceneLights({light});
    renderer_->SetAmbientColor(kSceneAmbient);
    TMat4 world;
    world[3] = TVec4(kWorldX, kWorldY, kWorldZ, 1.0f);
    model->Draw(model->GetMeshDataList(), states, world);
    renderer_->End3d();
    renderer_->EndDraw(false);
  }
};

TEST_F(SkinnedRender, LitDrawMatchesTheWorkedOutImage) {
  DrawFigure();
  const std::vector<TExpectedPixel> expected = ExpectedImage(ExpectedVertices());
  const std::vector<uint32_t> pixels = Pixels();
  int inside = 0, wrong = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    const TExpectedPixel& want = expected[i];
    const uint32_t got = pixels[i];
    if (want.coverage == TCoverage::kUncertain) continue;
    if (want.coverage == TCoverage::kOutside) {
      if (got != kBackground && wrong++ < 10) ADD_FAILURE() << "background changed at " << i % kSize << "," << i / kSize;
      continue;
    }
    ++inside;
    const std::array<double, 4> channels = ChannelsOf(got);
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(channels[k] - want.colour[k]) > 2.0 && wrong++ < 10)
        ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << " channel " << k << ": " << channels[k]
                      << " against " << want.colour[k];
    }
  }
  EXPECT_GT(inside, 600);
  EXPECT_EQ(wrong, 0);
}


// Toon shading with a white base ramp and a second ramp of two bands (dark below the middle, bright
// above, and dark again in its last texel so that wrapping at 0 stays dark): every pixel of the model is
// the light colour times a mix of the two bands, the unbent quads all bright, and some pixels dark where
// the strip turns away from the light.
TEST_F(SkinnedRender, ToonShadingShowsOnlyRampColours) {
  constexpr int kRampWidth = 32;
  const uint32_t dark = 0xFF304060u, bright = 0xFFE0C080u;
  std::vector<uint32_t> bands(kRampWidth * 4);
  for (int i = 0; i < kRampWidth * 4; ++i) {
    const int u = i % kRampWidth;
    bands[i] = (u < kRampWidth / 2 || u == kRampWidth - 1) ? dark : bright;
  }
  // The normalisation cube map the toon path samples is made when a device reset completes.
  backEnd_->OnDeviceEvent(kDeviceReset);
  backEnd_->OnDeviceEvent(kDeviceResetComplete);
  const auto base = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  const auto ramp = MakeTexture(kRampWidth, 4, bands);
  DrawFigure([&](const std::shared_ptr<TEffect>&) {
    auto toon = TToonShadingEffect::Create();
    toon->SetRampTextures(base, ramp);
    TMaterial white;
    white.diffuse = TColor(1, 1, 1, 1);
    toon->SetMaterial(white);
    return toon;
  });

  const std::vector<TExpectedVertex> strip = ExpectedVertices();
  const std::vector<TExpectedPixel> expected = ExpectedImage(strip);
  const std::vector<uint32_t> pixels = Pixels();
  const double light[3] = {kLightDiffuse.r, kLightDiffuse.g, kLightDiffuse.b};
  const std::array<double, 4> darkChannels = ChannelsOf(dark), brightChannels = ChannelsOf(bright);
  int darkPixels = 0, wrong = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    if (expected[i].coverage == TCoverage::kUncertain) continue;
    if (expected[i].coverage == TCoverage::kOutside) {
      if (pixels[i] != kBackground && wrong++ < 10) ADD_FAILURE() << "background changed at " << i % kSize << "," << i / kSize;
      continue;
    }
    // The mix is read off the red channel, whose bands differ most, and must hold for the others.
    const std::array<double, 4> got = ChannelsOf(pixels[i]);
    const double mix = std::clamp((got[0] - light[0] * brightChannels[0]) /
                                      (light[0] * (darkChannels[0] - brightChannels[0])), 0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
      const double want = light[k] * (mix * darkChannels[k] + (1 - mix) * brightChannels[k]);
      if (std::fabs(got[k] - want) > 3.0 && wrong++ < 10)
        ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << " is no ramp colour (channel " << k << ")";
    }
    const bool unbent = i % kSize < ScreenX(strip, 1) - 1;
    if (unbent && mix > 0.02 && wrong++ < 10) ADD_FAILURE() << "unbent pixel " << i % kSize << "," << i / kSize << " is not bright";
    darkPixels += mix > 0.98;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(darkPixels, 20);
}

// The lit pass followed by an inking pass: the surface as before, and ink only in a line down the bent
// quad, where the strip turns from facing the eye to facing away, from the strip's top to its bottom.
TEST_F(SkinnedRender, InkingOutlinesWhereTheStripTurnsAway) {
  const TColor ink(1.0f, 0.0f, 0.0f, 1.0f);
  DrawFigure([&](const std::shared_ptr<TEffect>& lit) {
    auto inking = TInkingEffect::Create();
    inking->SetInkColor(ink);
    inking->SetWidth(3.0f);
    auto chain = lit->Clone();
    chain->SetNext(inking);
    return chain;
  });

  const std::vector<TExpectedVertex> strip = ExpectedVertices();
  const std::vector<TExpectedPixel> expected = ExpectedImage(strip);
  const std::vector<uint32_t> pixels = Pixels();
  const double left = ScreenX(strip, 1), right = ScreenX(strip, 2);
  const int top = static_cast<int>(std::ceil(std::min(strip[0].y, strip[1].y)));
  const int bottom = static_cast<int>(std::floor(std::max(strip[0].y, strip[1].y)));
  ASSERT_GT(bottom - top, 20);
  std::vector<bool> inkedRows(kSize, false);
  int wrong = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    const int x = i % kSize, y = i / kSize;
    if (pixels[i] == 0xFFFF0000u) {
      inkedRows[y] = true;
      if ((x < left || x > right) && wrong++ < 10) ADD_FAILURE() << "ink outside the bent quad at " << x << "," << y;
      continue;
    }
    // Away from the bent quad the lit surface and the background are untouched.
    if (x < left - 1 && expected[i].coverage == TCoverage::kInside) {
      const std::array<double, 4> got = ChannelsOf(pixels[i]);
      for (int k = 0; k < 4; ++k)
        if (std::fabs(got[k] - expected[i].colour[k]) > 2.0 && wrong++ < 10) ADD_FAILURE() << "surface changed at " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  int missing = 0;
  for (int y = top + 1; y < bottom; ++y) missing += !inkedRows[y];
  EXPECT_EQ(missing, 0) << "rows " << top << " to " << bottom;
}

}  // namespace
}  // namespace TS50
