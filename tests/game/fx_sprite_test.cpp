// Effect sprites: spec folders of child effects, the emitter values and "fSin" as a particle script
// reads them, specs that fail, the shared particle state, and the sample effect run to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/base/math/mat3.h"
#include "tests/game/fx_fixture.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

class FxSpriteTest : public ::testing::Test {
 protected:
  TLogCapture log_;
  TFxWorld world_;
};

TEST_F(FxSpriteTest, ChildSpecsAreLookedUpInTheParentsFolder) {
  world_.UseFiles({{"fx/sparks.lua", "CreateFx{x = 3, y = 4, layer = 2, spec = 'trail.lua'}"},
                   {"sparks.lua", "CreateFx{spec = 'trail.lua'}"},
                   {"fx/a/b.lua", "CreateFx{spec = 'trail.lua'}"},
                   {"fx/bare.lua", "CreateFx{}"},
                   {"fx/trail.lua", "SetNumParticles(1)"}});
  const struct {
    const char* spec;
    const char* folder;
    const char* childSpec;  // what the child tries to load
    bool childLoads;
  } cases[] = {
      {"fx/sparks.lua", "fx", "fx/trail.lua", true},
      {"sparks.lua", "sparks.lua", "sparks.lua/trail.lua", false},
      {"fx/a/b.lua", "fx", "fx/trail.lua", true},
      // No fields: a child at (0, 0) on layer 0 whose spec is the bare folder, which is no effect.
      {"fx/bare.lua", "fx", "fx/", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.spec);
    const std::shared_ptr<TFxSprite> effect = world_.Strike(1, test.spec);
    EXPECT_EQ(effect->GetSpecName(), TString(test.spec));
    EXPECT_EQ(effect->GetSpecFolder(), TString(test.folder));
    const auto children = TFxWorld::Children(*effect);
    ASSERT_EQ(children.size(), 1u);
    const TFxSprite& child = *children[0];
    EXPECT_EQ(child.IsFinished(), !test.childLoads);
    if (test.childLoads) {
      EXPECT_EQ(child.GetSpecName(), TString(test.childSpec));
    } else {
      EXPECT_TRUE(log_.Mentions(std::string("the effect ") + test.childSpec + " does not load"));
    }
  }
  // The table's fields place the child relative to its parent.
  const auto children = TFxWorld::Children(*world_.Strike(1, "fx/sparks.lua"));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->GetLayer(), 2);
  EXPECT_EQ(children[0]->GetDrawParams().transform[2], TVec3(3.0f, 4.0f, 1.0f));
  const auto bare = TFxWorld::Children(*world_.Strike(1, "fx/bare.lua"));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0]->GetLayer(), 0);
  EXPECT_EQ(bare[0]->GetDrawParams().transform[2], TVec3(0.0f, 0.0f, 1.0f));
}

// Each particle records the four emitter values and two "fSin" calls: record offsets after the
// renderer's ten floats.
constexpr const char* kEmitterReader = R"(
pLocus = Allocate(2) pUpward = Allocate(2) pRect = Allocate(4) pUser = Allocate(4) pSin = Allocate(3)
SetNumParticles(2)
pLocus:Init(dLocus)
pUpward:Init(dUp)
pRect:Init(dRect)
pUser:Init(dUser)
pSin:Init(fSin(Vec3(0, 1.5707964, -0.5235988)))
pScale:Init(fSin(1, 2))
pFrame:Init(9)
)";
constexpr int kLocus = 10, kUpward = 12, kRect = 14, kUser = 18, kSin = 22;

TEST_F(FxSpriteTest, TheParticleScriptReadsTheEmitterValues) {
  const float quarterTurn = std::numbers::pi_v<float> / 2;
  const struct {
    const char* what;
    float parentTurn;
    TVec2 locus;
    TVec2 up;
  } cases[] = {
      // The sprite at (10, 20) under a parent at (100, 50).
      {"unturned", 0.0f, TVec2(110, 70), TVec2(0, -1)},
      // The parent turned a quarter clockwise on screen: the sprite's top points right.
      {"a quarter turn", quarterTurn, TVec2(80, 60), TVec2(1, 0)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::shared_ptr<TFxSprite> effect = world_.Strike(1, kEmitterReader, TVec2(10, 20));
    effect->SetEmitterRect(TVec2(1, 2), TVec2(3, 4));
    effect->SetUserParams(TVec4(5, 6, 7, 8));
    const std::shared_ptr<TSprite> parent = TSprite::Create(0);
    parent->GetDrawParams().transform = TMat3::Rotation(test.parentTurn);
    parent->GetDrawParams().transform[2] = TVec3(100, 50, 1);
    parent->AddChild(effect);
    parent->Draw(TDrawParams(), -1);
    effect->GetParticleSystem().CreateParticles(1);
    ASSERT_EQ(effect->GetParticleSystem().GetCollection().GetLiveCount(), 1);
    const float* p = effect->GetParticleSystem().GetCollection().GetLiveList().Front();
    EXPECT_NEAR(p[kLocus], test.locus.x, 1e-4f);
    EXPECT_NEAR(p[kLocus + 1], test.locus.y, 1e-4f);
    EXPECT_NEAR(p[kUpward], test.up.x, 1e-6f);
    EXPECT_NEAR(p[kUpward + 1], test.up.y, 1e-6f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p[kRect + i], 1.0f + i);
      EXPECT_EQ(p[kUser + i], 5.0f + i);
    }
    // A 3-wide argument gives three sines; two arguments fail, ending the particle's init code there.
    EXPECT_NEAR(p[kSin], 0.0f, 1e-6f);
    EXPECT_NEAR(p[kSin + 1], 1.0f, 1e-6f);
    EXPECT_NEAR(p[kSin + 2], -0.5f, 1e-6f);
    EXPECT_EQ(p[T2dParticleRenderer::kScale], 1.0f);
    EXPECT_EQ(p[T2dParticleRenderer::kFrame], 0.0f);
  }
}

TEST_F(FxSpriteTest, TheScriptSeesItsTextureAndItsSprite) {
  const std::shared_ptr<TFxSprite> effect = CreateFxSprite(1, "SetNumParticles(1)", "stars.png");
  lua_State* L = effect->GetParticleSystem().GetScript()->GetOwnLuaState();
  lua_getglobal(L, "dTexture");
  EXPECT_STREQ(lua_tostring(L, -1), "stars.png");
  lua_getglobal(L, "gParent");
  EXPECT_EQ(lua_touserdata(L, -1), effect.get());
  lua_pop(L, 2);
  // Without a texture name the global is not set.
  const std::shared_ptr<TFxSprite> plain = CreateFxSprite(1, "SetNumParticles(1)", "");
  L = plain->GetParticleSystem().GetScript()->GetOwnLuaState();
  lua_getglobal(L, "dTexture");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(FxSpriteTest, AFailedSpecFinishesTheEffectWhichLeavesItsParentAtTheNextTick) {
  world_.UseFiles({{"fx/broken.lua", "SetNumParticles(1) function Update(s"}});
  for (const char* spec : {"fx/missing.lua", "fx/broken.lua", "fx/"}) {
    SCOPED_TRACE(spec);
    const std::shared_ptr<TSprite> holder = TSprite::Create(0);
    const std::shared_ptr<TFxSprite> effect = world_.Strike(5, spec);
    holder->AddChild(effect);
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_TRUE(effect->GetSpecName().IsEmpty());
    EXPECT_TRUE(log_.Mentions(std::string("the effect ") + spec + " does not load"));
    // Registered all the same: the task holds it until its next tick.
    ASSERT_NE(TFxSpriteAnimTask::FindInstance(), nullptr);
    EXPECT_EQ(TFxSpriteAnimTask::FindInstance()->GetEffectCount(), 1);
    // A second failed effect whose parent sprite dies first: the tick must not reach the dead parent.
    std::shared_ptr<TSprite> doomed = TSprite::Create(0);
    const std::shared_ptr<TFxSprite> orphan = world_.Strike(6, spec);
    doomed->AddChild(orphan);
    doomed.reset();
    EXPECT_EQ(orphan->GetParent(), nullptr);

    world_.Tick(15);
    EXPECT_EQ(effect->GetParent(), nullptr);
    EXPECT_TRUE(holder->GetChildren().IsEmpty());
    // Nothing was left to advance: the task ended.
    EXPECT_EQ(TFxSpriteAnimTask::FindInstance(), nullptr);
    EXPECT_EQ(world_.TaskCount(), 0);
  }
}

TEST_F(FxSpriteTest, AnEffectThatMakesItselfWhileLoadingStopsAtTheNestingLimit) {
  world_.UseFiles({{"fx/mirror.lua", "SetNumParticles(1) CreateFx{spec = 'mirror.lua'}"}});
  for (const char* shared : {"0", "1"}) {
    SCOPED_TRACE(shared);
    SetSetting("lpsonescript", shared);
    const std::shared_ptr<TFxSprite> mirror = world_.Strike(1, "fx/mirror.lua");
    int depth = 0;
    std::shared_ptr<TFxSprite> last = mirror;
    for (auto children = TFxWorld::Children(*last); !children.empty(); children = TFxWorld::Children(*last)) {
      ASSERT_EQ(children.size(), 1u);
      last = children[0];
      ++depth;
    }
    EXPECT_EQ(depth, 24);
    EXPECT_TRUE(last->IsFinished());
    EXPECT_FALSE(mirror->IsFinished());
    EXPECT_TRUE(log_.Mentions("the effect fx/mirror.lua is made by 24 effects loading inside each other"));
  }
}

// One that makes itself once it runs deepens the tree a level a frame, until the nesting limit.
TEST_F(FxSpriteTest, AnEffectThatMakesItselfAsItRunsStopsAtTheNestingLimit) {
  world_.UseFiles({{"fx/ladder.lua", R"(
SetNumParticles(1)
local made = false
function Update(s)
  if not made then
    made = true
    CreateFx{spec = 'ladder.lua'}
  end
end
)"}});
  const std::shared_ptr<TFxSprite> ladder = world_.Strike(1, "fx/ladder.lua");
  int depth = 0;
  for (int frame = 0; frame < 80; ++frame) {
    ladder->Draw(TDrawParams(), -1);
    world_.Tick(15);
  }
  for (auto children = TFxWorld::Children(*ladder); !children.empty(); children = TFxWorld::Children(*children[0])) {
    ASSERT_EQ(children.size(), 1u);
    ++depth;
  }
  EXPECT_EQ(depth + 1, 64);
  EXPECT_TRUE(log_.Mentions("CreateFx: effects nest at most 64 deep; the effect fx/ladder.lua is not made"));
}

TEST_F(FxSpriteTest, AnEffectThatMakesItselfTwiceWhileLoadingStopsAtTheLoadLimit) {
  // Without a limit on all the loads one load starts, this would load 2^24 effects.
  world_.UseFiles({{"fx/twins.lua", "SetNumParticles(1) CreateFx{spec = 'twins.lua'} CreateFx{spec = 'twins.lua'}"}});
  const std::shared_ptr<TFxSprite> twins = world_.Strike(1, "fx/twins.lua");
  size_t effects = 0;
  std::vector<std::shared_ptr<TFxSprite>> open = {twins};
  while (!open.empty()) {
    const std::shared_ptr<TFxSprite> effect = open.back();
    open.pop_back();
    ++effects;
    for (const std::shared_ptr<TFxSprite>& child : TFxWorld::Children(*effect)) open.push_back(child);
  }
  EXPECT_LE(effects, 2u * 256u + 1u);
  EXPECT_TRUE(log_.Mentions("is one of more than 256 effects made while one loads"));
}

TEST_F(FxSpriteTest, TheSharedStateServesTheEffectWhoseScriptRuns) {
  SetSetting("lpsonescript", "1");
  world_.UseFiles({{"fx/spawner.lua", R"(
SetNumParticles(4)
local made = false
function Update(s)
  if not made then
    made = true
    CreateFx{x = 5, y = 6, layer = -1, spec = "spark.lua"}
    CreateParticles(1)
  end
end
)"},
                   {"fx/spark.lua", "SetNumParticles(2) CreateParticles(1)"},
                   {"fx/plain.lua", "SetNumParticles(1)"}});
  std::shared_ptr<TFxSprite> spawner = world_.Strike(1, "fx/spawner.lua", TVec2(20, 30));
  // Set up last, so the shared globals "CreateFx" and "gParent" name it; then it goes.
  std::shared_ptr<TFxSprite> plain = world_.Strike(2, "fx/plain.lua");
  ASSERT_EQ(spawner->GetParticleSystem().GetScript(), plain->GetParticleSystem().GetScript());
  plain.reset();

  spawner->Draw(TDrawParams(), -1);
  world_.Tick(15);
  auto children = TFxWorld::Children(*spawner);
  ASSERT_EQ(children.size(), 1u);
  const std::shared_ptr<TFxSprite> spark = children[0];
  EXPECT_EQ(spark->GetSpecName(), TString("fx/spark.lua"));
  EXPECT_EQ(spark->GetLayer(), -1);
  EXPECT_EQ(spark->GetDrawParams().transform[2], TVec3(5.0f, 6.0f, 1.0f));
  // The spark's load spawned into the spark; the spawner's own CreateParticles after it into the spawner.
  EXPECT_EQ(spark->GetParticleSystem().GetCollection().GetLiveCount(), 1);
  EXPECT_EQ(spawner->GetParticleSystem().GetCollection().GetLiveCount(), 1);

  // Script text run on an effect (the play field's "ScriptGFX") is that effect's.
  spawner->RunScript("CreateFx{x = 1, spec = 'spark.lua'}");
  EXPECT_EQ(TFxWorld::Children(*spawner).size(), 2u);

  // With no effect running, the global finds no parent: nothing happens, logged.
  spawner.reset();
  TLuaParticleSystem other;
  EXPECT_TRUE(other.Load("CreateFx{x = 1}"));
  EXPECT_TRUE(log_.Mentions("CreateFx: the effect that called it is gone"));
}

TEST_F(FxSpriteTest, TheSampleSparkleRunsToItsEnd) {
  std::map<std::string, std::string> files;
  for (const char* name : {"fx/sparkle.lua", "fx/glint.lua"}) {
    files[name] = ReadTestFile(std::string(SDK_SOURCE_DIR) + "/assets/" + name);
    ASSERT_FALSE(files[name].empty()) << name;
  }
  world_.UseFiles(files);
  const std::shared_ptr<TSprite> gem = TSprite::Create(0);
  gem->GetDrawParams().transform[2] = TVec3(300, 200, 1);
  const std::shared_ptr<TFxSprite> sparkle = world_.Strike(1, "fx/sparkle.lua");
  gem->AddChild(sparkle);
  ASSERT_FALSE(sparkle->IsFinished());
  ASSERT_EQ(TFxWorld::Children(*sparkle).size(), 1u);
  const std::shared_ptr<TFxSprite> glint = TFxWorld::Children(*sparkle)[0];
  EXPECT_EQ(glint->GetSpecName(), TString("fx/glint.lua"));

  int mostStars = 0;
  int ticks = 0;
  for (; ticks < 1000 && sparkle->GetParent() != nullptr; ++ticks) {
    gem->Draw(TDrawParams(), -1);
    world_.Tick(15);
    mostStars = std::max(mostStars, sparkle->GetParticleSystem().GetCollection().GetLiveCount());
  }
  EXPECT_GT(mostStars, 10);
  EXPECT_TRUE(sparkle->IsFinished());
  EXPECT_EQ(sparkle->GetParent(), nullptr);
  EXPECT_TRUE(glint->IsFinished());
  EXPECT_FALSE(log_.Mentions("Lua error"));
  EXPECT_FALSE(log_.Mentions("refused"));
}

}  // namespace
}  // namespace TS50
