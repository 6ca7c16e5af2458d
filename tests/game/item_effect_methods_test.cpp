// The play field's effect methods: effects struck on items, following windows and the cursor, shown,
// hidden, scripted and removed by id; finished and failed effects leaving their item and the registry;
// windows destroyed while effects follow or hang under them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/file_index.h"
#include "core/window/window_anim.h"
#include "game/application.h"
#include "game/destroyed_windows.h"
#include "game/fx_sprite.h"
#include "game/fx_sprite_task.h"
#include "game/game_item.h"
#include "game/game_window.h"
#include "sys/os/fiber.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/game/fx_fixture.h"
#include "tests/support/file_tree.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {
namespace {

// Counts its updates in the global "steps".
constexpr char kCounter[] = "'SetNumParticles(1) steps = 0 function Update(s) steps = steps + 1 end'";

class ItemEffectMethodsTest : public WindowTest {
 protected:
  // The field holds the items "lamp" (100, 50) and "door" (300, 200) and the plain window "panel".
  ItemEffectMethodsTest() {
    EXPECT_TRUE(WriteFileTree(files_.AssetsPath(""), {{"fx/broken.lua", "SetNumParticles(1) function Update(s"}}));
    InitFileSystem();
    root_->SetSize(TGameWindow::kWidth, TGameWindow::kHeight);
    manager_.RegisterWindowType("GameWindow", TGameWindow::ClassId());
    manager_.RegisterWindowType("GameItem", GameItem::ClassId());
    manager_.AddDestroyedListener(&ForgetDestroyedWindow);
    RunLua("gGameWindow = {}");
    MakeField();
  }
  ~ItemEffectMethodsTest() override {
    // The play field goes while the window script still binds its globals.
    manager_.Shutdown();
    manager_.RemoveDestroyedListener(&ForgetDestroyedWindow);
    shell_.GetTaskList()->Clear();
    MoveMouse(0, 0);
  }

  void MakeField() {
    RunLua(
        "GameWindow{ name = 'field',"
        "  Window{ name = 'panel', x = 600, y = 400, w = 10, h = 10 },"
        "  GameItem{ name = 'door', x = 300, y = 200, w = 50, h = 80 },"
        "  GameItem{ name = 'lamp', x = 100, y = 50, w = 40, h = 30 } }()");
    script_.ResetParentStack(root_);
  }
  void Destroy(const char* name) {
    TWindow* window = root_->FindChildWindow(name, -1);
    window->GetParent()->RemoveChild(window);
    manager_.SafeDestroyWindow(window);
    manager_.DestroyPendingWindows();
  }

  TGameWindow* Field() { return WindowCast<TGameWindow>(root_->FindChildWindow("field", -1)); }
  GameItem* Item(const char* name) { return WindowCast<GameItem>(root_->FindChildWindow(name, -1)); }

  // StrikeGFX(spec, table) from Lua; its id.
  int Strike(const std::string& spec, const std::string& table) {
    return std::stoi(LuaString("StrikeGFX(" + spec + ", " + table + ")"));
  }
  const GameEffectEntry* Entry(int id) {
    for (const GameEffectEntry& entry : Field()->GetEffects())
      if (entry.id == id) return &entry;
    return nullptr;
  }
  std::shared_ptr<TFxSprite> Effect(int id) {
    const GameEffectEntry* entry = Entry(id);
    return entry != nullptr ? entry->effect : nullptr;
  }
  static TVec2 Position(const TFxSprite& effect) {
    const TVec3& row = effect.GetDrawParams().transform[2];
    return TVec2(row.x, row.y);
  }

  static void MoveMouse(int x, int y) { Application::GetInstance()->OnMouseMove(TPoint(x, y)); }
  // The platform time moves on and the shell's task list runs one update pass.
  void Tick(int ms) {
    shell_.timer += ms;
    shell_.GetTaskList()->Run(TTask::kUpdatePass);
  }

  TFileSystemSandbox files_;
  TShellServicesDouble shell_{&manager_};
};

TEST_F(ItemEffectMethodsTest, IdsCountOnAcrossRemovalsAndPlayFields) {
  // The first effect of a run is 1: this test alone, run again in a process of its own, strikes it there.
  // Earlier tests of this process have counted on, so here the ids are compared with the first.
  const std::string style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // _Exit: the fixture is still alive, and the leak checker would count it.
  EXPECT_EXIT(std::_Exit(Strike(kCounter, "{}") == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  ::testing::FLAGS_gtest_death_test_style = style;
  const int first = Strike(kCounter, "{}");
  EXPECT_EQ(Strike(kCounter, "{}"), first + 1);
  RunLua("RemoveGFX(" + std::to_string(first + 1) + ")");
  EXPECT_EQ(Strike(kCounter, "{}"), first + 2);
  // A new play field goes on counting.
  Destroy("field");
  EXPECT_EQ(LuaString("StrikeGFX(" + std::string(kCounter) + ", {})"), "0");
  MakeField();
  EXPECT_EQ(Strike(kCounter, "{}"), first + 3);
  // Each later effect draws in front of the earlier ones under a shared holder.
  EXPECT_EQ(Effect(first + 3)->GetLayer(), first + 4);
}

TEST_F(ItemEffectMethodsTest, AStruckEffectHangsUnderItsItemAtThePlayFieldPoint) {
  const int id = Strike(kCounter,
                        "{ window = 'lamp', x = 130, y = 70, texture = 'glow.png',"
                        "  rect = { 1, 2, 3, 4 }, user = { 5, 6, 7 } }");
  const std::shared_ptr<TFxSprite> effect = Effect(id);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(Item("lamp")->GetEffectHolder(), nullptr);
  EXPECT_EQ(effect->GetParent(), Item("lamp")->GetEffectHolder().get());
  EXPECT_EQ(Position(*effect), TVec2(30, 20));
  const GameEffectEntry& entry = *Entry(id);
  EXPECT_FALSE(entry.follow);
  EXPECT_TRUE(entry.enabled);
  EXPECT_EQ(entry.item, nullptr);
  // The effects' task runs on the play field's animation clock.
  ASSERT_NE(TFxSpriteAnimTask::FindInstance(), nullptr);
  EXPECT_EQ(TFxSpriteAnimTask::FindInstance()->GetClock(), Field()->GetAnimTask()->GetClock());

  // The script reads "dRect", "dUser" (a missing value is 0) and "dTexture".
  effect->Draw(TDrawParams(), -1);
  RunLua("ScriptGFX(" + std::to_string(id) +
         ", 'pR = Allocate(4) pU = Allocate(4) SetNumParticles(1) pR:Init(dRect) pU:Init(dUser)"
         " CreateParticles(1) texture = dTexture')");
  ASSERT_EQ(effect->GetParticleSystem().GetCollection().GetLiveCount(), 1);
  const float* particle = effect->GetParticleSystem().GetCollection().GetLiveList().Front();
  const float expected[] = {1, 2, 3, 4, 5, 6, 7, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(particle[10 + i], expected[i]) << i;
  lua_State* L = effect->GetParticleSystem().GetScript()->GetOwnLuaState();
  lua_getglobal(L, "texture");
  EXPECT_STREQ(lua_tostring(L, -1), "glow.png");
  lua_pop(L, 1);

  // No such item, a plain window, no name or no table: kept all the same, without a parent.
  for (const char* table : {"{ window = 'nosuch' }", "{ window = 'panel' }", "{ x = 5 }", "nil"}) {
    SCOPED_TRACE(table);
    const int kept = Strike(kCounter, table);
    ASSERT_NE(Effect(kept), nullptr);
    EXPECT_EQ(Effect(kept)->GetParent(), nullptr);
    EXPECT_EQ(Position(*Effect(kept)), TVec2(0, 0));
  }
  EXPECT_EQ(Field()->GetEffects().size(), 5u);
  EXPECT_FALSE(log_.Mentions("attempt to index"));
}

// A following effect is placed in the coordinates of the item it is drawn under: the lamp, at (100, 50).
TEST_F(ItemEffectMethodsTest, AttachedEffectsFollowWindowsAndTheCursor) {
  MoveMouse(500, 400);
  const struct {
    const char* what;
    const char* calls;  // %d: the effect's id
    TVec2 position;     // the sprite's, after the next draw
    TVec3 origin;       // its particles'
  } cases[] = {
      {"the cursor", "AttachGFX(%d, 'cursor', false, 5, -5)", TVec2(405, 345), TVec3()},
      {"the cursor, particles only", "AttachGFX(%d, 'cursor', true, 5, -5)", TVec2(0, 0), TVec3(405, 345, 1)},
      {"an item", "AttachGFX(%d, 'door', false, 1, 2)", TVec2(201, 152), TVec3()},
      {"a plain window", "AttachGFX(%d, 'panel', false, 0, 0)", TVec2(500, 350), TVec3()},
      {"an item, then the cursor: the cursor wins",
       "AttachGFX(%d, 'door', false, 0, 0) AttachGFX(%d, 'cursor', false, 0, 0)", TVec2(400, 350), TVec3()},
      {"the cursor, then an item: the cursor still wins",
       "AttachGFX(%d, 'cursor', false, 0, 0) AttachGFX(%d, 'door', false, 0, 0)", TVec2(400, 350), TVec3()},
      {"no such window", "AttachGFX(%d, 'nosuch', false, 0, 0)", TVec2(30, 20), TVec3()},
      {"no such effect", "AttachGFX(%d + 1000, 'cursor', false, 0, 0)", TVec2(30, 20), TVec3()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const int id = Strike(kCounter, "{ window = 'lamp', x = 130, y = 70 }");
    const std::string idText = std::to_string(id);
    std::string calls = test.calls;
    for (size_t at; (at = calls.find("%d")) != std::string::npos;) calls.replace(at, 2, idText);
    RunLua(calls);
    Field()->PostDraw();
    EXPECT_EQ(Position(*Effect(id)), test.position);
    EXPECT_EQ(Effect(id)->GetParticleOrigin(), test.origin);
    RunLua("RemoveGFX(" + idText + ")");
  }
}

TEST_F(ItemEffectMethodsTest, AnEffectThatStopsFollowingStaysWhereItWasPut) {
  const int id = Strike(kCounter, "{ window = 'lamp' }");
  RunLua("AttachGFX(" + std::to_string(id) + ", 'door', false, 10, 0)");
  Field()->PostDraw();
  EXPECT_EQ(Position(*Effect(id)), TVec2(210, 150));
  RunLua("MovePosition('door', 0, 0)");
  Field()->PostDraw();
  EXPECT_EQ(Position(*Effect(id)), TVec2(-90, -50));
  RunLua("AttachGFX(" + std::to_string(id) + ", '', true, 99, 99) MovePosition('door', 300, 200)");
  Field()->PostDraw();
  EXPECT_EQ(Position(*Effect(id)), TVec2(-90, -50));
  EXPECT_FALSE(Entry(id)->follow);
}

TEST_F(ItemEffectMethodsTest, EnableRemoveAndScriptActOnTheirIdOnly) {
  const int id = Strike(kCounter, "{ window = 'lamp' }");
  const int other = Strike(kCounter, "{ window = 'lamp' }");
  const std::shared_ptr<TFxSprite> effect = Effect(id);
  const std::shared_ptr<TFxSprite> otherEffect = Effect(other);
  const std::string idText = std::to_string(id);

  RunLua("EnableGFX(" + idText + ", false)");
  EXPECT_FALSE(effect->IsVisible());
  EXPECT_FALSE(Entry(id)->enabled);
  EXPECT_TRUE(otherEffect->IsVisible());
  RunLua("EnableGFX(" + idText + ", true)");
  EXPECT_TRUE(effect->IsVisible());
  EXPECT_TRUE(Entry(id)->enabled);

  RunLua("ScriptGFX(" + idText + ", 'marker = 7')");
  EXPECT_EQ(TFxWorld::Global(*effect, "marker"), 7);
  EXPECT_EQ(TFxWorld::Global(*otherEffect, "marker"), 0);
  // An error in the text is the effect script's, logged.
  RunLua("ScriptGFX(" + idText + ", 'marker = = 8')");
  EXPECT_EQ(TFxWorld::Global(*effect, "marker"), 7);
  EXPECT_TRUE(log_.Mentions("when parsing marker = = 8"));

  // Unknown ids change nothing.
  RunLua("EnableGFX(9999999, false) ScriptGFX(9999999, 'marker = 9') RemoveGFX(9999999)");
  EXPECT_TRUE(effect->IsVisible());
  EXPECT_EQ(Field()->GetEffects().size(), 2u);

  RunLua("RemoveGFX(" + idText + ")");
  EXPECT_EQ(Entry(id), nullptr);
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_FALSE(otherEffect->IsFinished());
  RunLua("RemoveGFX(" + idText + ")");
  EXPECT_EQ(Field()->GetEffects().size(), 1u);
  // The task takes it out of its item at its next tick.
  EXPECT_EQ(effect->GetParent(), Item("lamp")->GetEffectHolder().get());
  Tick(15);
  EXPECT_EQ(effect->GetParent(), nullptr);
  EXPECT_EQ(otherEffect->GetParent(), Item("lamp")->GetEffectHolder().get());
}

// An effect runs its script in a state of its own, which counts nested native calls afresh: struck or
// scripted with less machine stack left than a state's deepest nest takes (here on an ordinary fiber's
// whole stack), it is refused with a logged line rather than run towards the stack's end.
TEST_F(ItemEffectMethodsTest, EffectsWithoutRoomForTheirStateAreRefused) {
  const int id = Strike(kCounter, "{ window = 'lamp' }");
  const std::string idText = std::to_string(id);
  TFiber fiber([&] {
    EXPECT_EQ(Strike(kCounter, "{ window = 'lamp' }"), 0);
    RunLua("ScriptGFX(" + idText + ", 'marker = 7')");
  });
  fiber.Resume();
  EXPECT_TRUE(fiber.IsFinished());
  EXPECT_EQ(Field()->GetEffects().size(), 1u);
  EXPECT_EQ(TFxWorld::Global(*Effect(id), "marker"), 0);
  EXPECT_TRUE(log_.Mentions("stack overflow (no room to run an effect)")) << log_.Contents();
  EXPECT_TRUE(log_.Mentions("stack overflow (no room to run an effect's script)")) << log_.Contents();
  // With the room there, they run.
  RunLua("ScriptGFX(" + idText + ", 'marker = 7')");
  EXPECT_EQ(TFxWorld::Global(*Effect(id), "marker"), 7);
}

TEST_F(ItemEffectMethodsTest, FinishedAndFailedEffectsLeaveTheirItemAtTheTickAndTheRegistryAtTheDraw) {
  const int done = Strike(kCounter, "{ window = 'lamp' }");
  const int missing = Strike("'fx/missing.lua'", "{ window = 'lamp' }");
  const int broken = Strike("'fx/broken.lua'", "{ window = 'lamp' }");
  const int alive = Strike(kCounter, "{ window = 'lamp' }");
  EXPECT_TRUE(log_.Mentions("the effect fx/missing.lua does not load"));
  // The missing file is said with the place of the script that struck it.
  EXPECT_TRUE(log_.Mentions("]:1: Particle effect fx/missing.lua not found"));
  const std::shared_ptr<TSprite> holder = Item("lamp")->GetEffectHolder();
  EXPECT_EQ(holder->GetChildren().Size(), 4);

  RunLua("ScriptGFX(" + std::to_string(done) + ", 'Done()')");
  Field()->PostDraw();
  for (int gone : {done, missing, broken}) EXPECT_EQ(Entry(gone), nullptr) << gone;
  EXPECT_EQ(holder->GetChildren().Size(), 4);
  Tick(15);
  ASSERT_EQ(holder->GetChildren().Size(), 1);
  EXPECT_EQ(holder->GetChildren().Front(), Effect(alive));
  EXPECT_EQ(Field()->GetEffects().size(), 1u);
}

TEST_F(ItemEffectMethodsTest, WindowsDestroyedUnderOrFollowedByLivingEffects) {
  const int followsDoor = Strike(kCounter, "{ window = 'lamp' }");
  const int followsBoth = Strike(kCounter, "{ window = 'door' }");
  RunLua("AttachGFX(" + std::to_string(followsDoor) + ", 'door', false, 1, 1)");
  RunLua("AttachGFX(" + std::to_string(followsBoth) + ", 'door', false, 0, 0)");
  RunLua("AttachGFX(" + std::to_string(followsBoth) + ", 'cursor', false, 0, 0)");
  MoveMouse(40, 30);
  Field()->PostDraw();
  EXPECT_EQ(Position(*Effect(followsDoor)), TVec2(201, 151));

  // The door held one effect and was followed by both.
  const std::shared_ptr<TFxSprite> underDoor = Effect(followsBoth);
  Destroy("door");
  EXPECT_EQ(underDoor->GetParent(), nullptr);
  EXPECT_EQ(Entry(followsDoor)->item, nullptr);
  MoveMouse(60, 70);
  Field()->PostDraw();
  EXPECT_EQ(Position(*Effect(followsDoor)), TVec2(201, 151));
  // Its holder gone, it is placed as it stands.
  EXPECT_EQ(Position(*underDoor), TVec2(60, 70));
  // Still addressable; removing it reaches no parent.
  RunLua("RemoveGFX(" + std::to_string(followsBoth) + ")");
  Tick(15);
  EXPECT_EQ(Field()->GetEffects().size(), 1u);

  // The lamp held the other.
  const std::shared_ptr<TFxSprite> underLamp = Effect(followsDoor);
  Destroy("lamp");
  EXPECT_EQ(underLamp->GetParent(), nullptr);
  underLamp->Finish();
  Tick(15);
  Field()->PostDraw();
  EXPECT_TRUE(Field()->GetEffects().empty());
}

}  // namespace
}  // namespace TS50
