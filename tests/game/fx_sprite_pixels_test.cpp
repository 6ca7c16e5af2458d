// Effect sprites drawn on the software device: child effects of negative layer behind the particles and
// the others in front, and seeded particles where a plain reference computation puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "core/base/math/random.h"
#include "tests/core/render/render_test_support.h"
#include "tests/game/fx_fixture.h"

namespace TS50 {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class FxSpritePixelsTest : public TRenderFixture {
 protected:
  void DrawFrame(TSprite& sprite) {
    ClearScreen(kBlack);
    ASSERT_TRUE(Begin2dFrame());
    sprite.Draw(TDrawParams(), -1);
    End2dFrame();
  }

  TFxWorld world_;
};

// One untextured square particle of the colour and size (pixels) at the effect's position.
std::string SquareAtLocus(const char* colour, int size) {
  return std::string("SetNumParticles(1) pPosition:Init(dLocus) pColor:Init(Color(") + colour +
         ")) pScale:Init(" + std::to_string(size) +
         ") local made = false function Update(s) if not made then made = true CreateParticles(1) end end ";
}

TEST_F(FxSpritePixelsTest, ChildrenOfNegativeLayerDrawBehindTheParticlesAndTheOthersInFront) {
  // The children are made in front-to-back order of the script, so only their layers can sort them.
  world_.UseFiles({{"fx/glow.lua", SquareAtLocus("0, 1, 0, 1", 4) +
                                       "CreateFx{layer = 1, spec = 'front.lua'} CreateFx{layer = -1, spec = 'back.lua'}"},
                   {"fx/back.lua", SquareAtLocus("1, 0, 0, 1", 8)},
                   {"fx/front.lua", SquareAtLocus("0, 0, 1, 1", 2)}});
  const std::shared_ptr<TSprite> root = TSprite::Create(0);
  const std::shared_ptr<TFxSprite> glow = world_.Strike(1, "fx/glow.lua", TVec2(40, 20));
  root->AddChild(glow);
  ASSERT_EQ(TFxWorld::Children(*glow).size(), 2u);
  DrawFrame(*root);
  world_.Tick(15);
  DrawFrame(*root);
  // A particle of size s at integer x covers the pixels x - s/2 - 1 .. x + s/2 - 2 (half a pixel for
  // texel alignment in the particle renderer and the 2D effect each).
  ExpectScreen(
      TRect(35, 15, 43, 23),
      [](int x, int y) {
        if (TRect(38, 18, 40, 20).Contains(TPoint(x, y))) return kBlue;
        if (TRect(37, 17, 41, 21).Contains(TPoint(x, y))) return kGreen;
        return kRed;
      },
      kBlack);
}

TEST_F(FxSpritePixelsTest, SeededParticlesLandWhereTheReferencePutsThem) {
  constexpr uint32_t kSeed = 4242;
  constexpr int kCount = 6;
  const TVec2 locus(24, 40);
  world_.UseFiles({{"fx/scatter.lua", "SetNumParticles(6) pPosition:Init(dLocus + fRange(Vec2(-12, -12), "
                                      "Vec2(12, 12))) pScale:Init(2) "
                                      "function Update(s) CreateParticles(6 - GetParticleCount()) end"}});
  const std::shared_ptr<TFxSprite> scatter = world_.Strike(1, "fx/scatter.lua", locus);
  DrawFrame(*scatter);
  TLuaParticleSystem::SeedParticleRandom(kSeed);
  world_.Tick(15);

  TRandom random;
  random.Seed(kSeed);
  std::vector<TVec2> expected;
  for (int i = 0; i < kCount; ++i) {
    const float dx = -12.0f + TRandom::WordToUnitFloat(random.NextU32()) * 24.0f;
    const float dy = -12.0f + TRandom::WordToUnitFloat(random.NextU32()) * 24.0f;
    expected.emplace_back(locus.x + dx, locus.y + dy);
  }
  // Newest first in the live list.
  std::vector<TVec2> actual;
  for (const float* particle : scatter->GetParticleSystem().GetCollection().GetLiveList())
    actual.insert(actual.begin(), TVec2(particle[0], particle[1]));
  ASSERT_EQ(actual.size(), expected.size());
  for (int i = 0; i < kCount; ++i) {
    EXPECT_FLOAT_EQ(actual[static_cast<size_t>(i)].x, expected[static_cast<size_t>(i)].x) << i;
    EXPECT_FLOAT_EQ(actual[static_cast<size_t>(i)].y, expected[static_cast<size_t>(i)].y) << i;
  }

  // A 2-pixel particle at (x, y) spans [x - 2, x) by [y - 2, y), its edges snapped to 1/16 pixel as the
  // device snaps vertices; it covers the pixel centres inside (left and top edges included).
  DrawFrame(*scatter);
  auto covered = [](float from, float to) {
    const auto snap = [](float v) { return std::nearbyint(v * 16.0f) / 16.0f; };
    return std::make_pair(static_cast<int>(std::ceil(snap(from))), static_cast<int>(std::ceil(snap(to))));
  };
  std::set<std::pair<int, int>> lit;
  for (const TVec2& p : expected) {
    const auto [left, right] = covered(p.x - 2.0f, p.x);
    const auto [top, bottom] = covered(p.y - 2.0f, p.y);
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) lit.emplace(x, y);
  }
  EXPECT_EQ(lit.size(), 4u * kCount);  // apart from each other
  ExpectScreen(
      TRect(0, 0, 64, 64), [&lit](int x, int y) { return lit.count({x, y}) != 0 ? kWhite : kBlack; }, kBlack);
}

}  // namespace
}  // namespace TS50
