// Particles drawn as quads on the software device: position, scale and turn by pUp, animated frames in
// runs of equal frames, the shared arrays, and more particles than 16-bit indices reach in one draw.
#include <gtest/gtest.h>

#include "core/graphics2d/luaparticlesystem.h"
#include "tests/core/graphics2d/animation_fixture.h"

namespace TS50 {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00FF00;

class ParticleRendererTest : public TAnimationFixture {
 protected:
  void DrawSystem(TLuaParticleSystem& system) {
    ClearScreen(kBlack);
    recording_->ClearCalls();
    ASSERT_TRUE(Begin2dFrame());
    const TVec3 origin(0.0f, 0.0f, 0.1f);
    system.Draw(&origin);
    End2dFrame();
  }

  std::unique_ptr<TLuaParticleSystem> SolidSystem(const char* script) {
    auto system = std::make_unique<TLuaParticleSystem>();
    system->GetRenderer()->SetTexture(MakeTexture(4, 4, std::vector<uint32_t>(16, kGreen)));
    EXPECT_TRUE(system->Load(script));
    return system;
  }
};

TEST_F(ParticleRendererTest, QuadsArePlacedScaledAndTurnedByTheirMembers) {
  const struct {
    const char* init;
    TRect area;
  } cases[] = {
      {"pPosition:Init(Vec2(10, 10)) pScale:Init(2)", TRect(5, 5, 13, 13)},
      // Twice as long an up vector: twice as large.
      {"pPosition:Init(Vec2(20, 20)) pUp:Init(Vec2(0, -2))", TRect(15, 15, 23, 23)},
      // A quarter turn keeps a square in place.
      {"pPosition:Init(Vec2(20, 20)) pUp:Init(Vec2(1, 0))", TRect(17, 17, 21, 21)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.init);
    auto system = SolidSystem((TString("SetNumParticles(2) ") + test.init).CStr());
    system->CreateParticles(1);
    DrawSystem(*system);
    ExpectScreen(test.area, kGreen, kBlack);
  }
}

TEST_F(ParticleRendererTest, DrawAlphaScalesTheParticlesAlpha) {
  auto system = SolidSystem("SetNumParticles(1) pPosition:Init(Vec2(10, 10))");
  system->CreateParticles(1);
  system->SetAlpha(0.5f);
  DrawSystem(*system);
  const uint32_t pixel = PixelAt(10, 10);
  EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 127, 1);
}

TEST_F(ParticleRendererTest, AnimatedFramesDrawInRunsOfEqualFrames) {
  UseAnimation("walk", 2, {});
  TLuaParticleSystem system;
  ASSERT_TRUE(system.Load(R"(
SetTexture("anim/walk.xml")
SetNumParticles(4)
pPosition:Init(Vec2(fOpenCycle(10, 70, 3), 10))
pFrame:Init(fOpenCycle(0, 2, 2))
)"));
  system.CreateParticles(3);
  DrawSystem(system);
  // Quads are shifted half a pixel up and left for texel alignment: the particle at x covers the pixels
  // x - 3 .. x; their middle shows the frame's colour unblended.
  const uint32_t frames[] = {kFrameColors[0], kFrameColors[1], kFrameColors[0]};
  for (int p = 0; p < 3; ++p) {
    const int x = 10 + 20 * p;
    EXPECT_EQ(PixelAt(x - 1, 9), frames[p]) << p;
    EXPECT_EQ(PixelAt(x - 2, 9), frames[p]) << p;
    EXPECT_EQ(PixelAt(x + 1, 9), kBlack) << p;
    EXPECT_EQ(PixelAt(x - 4, 9), kBlack) << p;
  }
  // A frame member that is no frame number draws nothing.
  system.GetCollection().GetLiveList().Front()[T2dParticleRenderer::kFrame] = std::nanf("");
  DrawSystem(system);
  EXPECT_EQ(PixelAt(48, 9), kBlack);
  EXPECT_EQ(PixelAt(8, 9), kFrameColors[0]);
}

TEST_F(ParticleRendererTest, TheSharedArraysGrowToTwiceTheNeedAndStay) {
  auto small = SolidSystem("SetNumParticles(10)");
  auto large = SolidSystem("SetNumParticles(100)");
  small->CreateParticles(1);
  large->CreateParticles(1);
  DrawSystem(*small);
  DrawSystem(*large);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 800);
  EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 1200);
  DrawSystem(*small);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 800);
  small.reset();
  large.reset();
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCapacity(), 0);
}

TEST_F(ParticleRendererTest, MoreParticlesThanOneDrawReaches) {
  // The oldest particle (drawn last, past 16,384 quads) sits at (10, 10); the others lie 10 apart below.
  auto system = SolidSystem(R"(
SetNumParticles(20000)
pPosition:Init(Vec2(10, fOpenCycle(10, 200010, 20000)))
)");
  system->CreateParticles(20000);
  ASSERT_EQ(system->GetCollection().GetLiveCount(), 20000);
  DrawSystem(*system);
  for (int y = 5; y < 13; ++y)
    for (int x = 5; x < 13; ++x)
      EXPECT_EQ(PixelAt(x, y), x >= 7 && x < 11 && y >= 7 && y < 11 ? kGreen : kBlack) << x << "," << y;
}

TEST_F(ParticleRendererTest, SixVertexModeDrawsPlainTriangleLists) {
  SetSetting("brokenindexedverts", "1");
  auto system = SolidSystem("SetNumParticles(2) pPosition:Init(Vec2(10, 10)) pScale:Init(2)");
  system->CreateParticles(1);
  DrawSystem(*system);
  EXPECT_EQ(recording_->CountCalls("DrawPrimitiveUP"), 1u);
  EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 0);
  ExpectScreen(TRect(5, 5, 13, 13), kGreen, kBlack);
}

}  // namespace
}  // namespace TS50
