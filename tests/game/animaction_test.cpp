#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/window/message.h"
#include "game/animaction_lua.h"
#include "game/animaction_processor.h"
#include "game/destroyed_windows.h"
#include "game/game_item.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

class AnimactionTest : public WindowTest {
 protected:
  AnimactionTest() {
    RunLua("gAnimaction = {} log = {}");
    AnimactionLua::GetInstance()->Init();
    processor_ = std::make_unique<AnimactionProcessor>();
  }
  ~AnimactionTest() override {
    processor_.reset();
    AnimactionLua::GetInstance()->Release();
  }

  // Advances the processor by each step in turn (seconds).
  void Tick(const std::vector<double>& steps) {
    for (double step : steps) processor_->Evaluate(step);
  }
  void TickFor(double seconds, double step) {
    for (double t = 0; t < seconds; t += step) processor_->Evaluate(step);
  }
  GameItem* AddItem(const char* name, TRect rect) {
    auto* item = new GameItem;
    item->SetName(name);
    item->MoveTo(rect.left, rect.top);
    item->SetSize(rect.Width(), rect.Height());
    root_->AddChild(item, true);
    return item;
  }
  // The callbacks' log, one entry a call.
  std::string Log() { return LuaString("table.concat(log, ',')"); }

  std::unique_ptr<AnimactionProcessor> processor_;
};

TEST_F(AnimactionTest, AKeyMovesByItsWholeAmountWhateverTheEasingAndTicks) {
  const std::vector<std::vector<double>> tickPatterns = {
      std::vector<double>(130, 0.016), {0.1, 0.3, 0.7, 0.45, 0.9}, {5.0}, std::vector<double>(2001, 0.001)};
  for (int mode = 0; mode <= 7; ++mode) {
    for (size_t pattern = 0; pattern < tickPatterns.size(); ++pattern) {
      const std::string name = "w" + std::to_string(mode) + "_" + std::to_string(pattern);
      TWindow* window = Add(root_, name.c_str(), TRect(50, 10, 60, 20));
      RunLua("AnimactionStart({{time = 2, mx = 100, mod = " + std::to_string(mode) + "}}, '" + name + "')");
      Tick(tickPatterns[pattern]);
      EXPECT_EQ(window->GetRect().left, 150) << "mode " << mode << ", pattern " << pattern;
      EXPECT_EQ(window->GetRect().top, 10);
      EXPECT_EQ(processor_->GetRunCount(), 0u);
    }
  }
}

TEST_F(AnimactionTest, KeysOfTargetsScalesSizesAndUnknownEasing) {
  struct Case {
    const char* definition;
    TRect expected;
  };
  const Case cases[] = {
      {"{{time = 1, tx = 300}}", TRect(300, 40, 400, 80)},
      {"{{time = 1, tx = 300, ty = 20000}}", TRect(300, 40, 400, 80)},
      {"{{time = 1, ty = 7}}", TRect(50, 7, 150, 47)},
      // Scaled about the unscaled centre.
      {"{{time = 1, sx = 2, sy = 2}}", TRect(0, 20, 200, 100)},
      // Each key adds sx - 1 to the running scale.
      {"{{time = 1, sx = 2, sy = 2}, {time = 1, sx = 2, sy = 2}}", TRect(-50, 0, 250, 120)},
      {"{{time = 1, qx = 10, qy = -5}}", TRect(50, 40, 160, 75)},
      {"{{time = 1, mx = 100, mod = 9}}", TRect(50, 40, 150, 80)},
      {"{{time = 0, mx = -30, my = 5}}", TRect(20, 45, 120, 85)},
      // Keys that are not numbers read as their defaults: no scale, no target.
      {"{{time = 1, sx = 'big', sy = 'big'}}", TRect(50, 40, 150, 80)},
      {"{{time = 1, tx = true, ty = 'none'}}", TRect(50, 40, 150, 80)},
      {"{{time = 1, tx = 300, ty = 'none'}}", TRect(300, 40, 400, 80)},
  };
  int serial = 0;
  for (const Case& c : cases) {
    const std::string name = "w" + std::to_string(serial++);
    TWindow* window = Add(root_, name.c_str(), TRect(50, 40, 150, 80));
    RunLua(std::string("AnimactionStart(") + c.definition + ", '" + name + "')");
    TickFor(2.5, 0.016);
    const TRect& rect = window->GetRect();
    EXPECT_EQ(rect.left, c.expected.left) << c.definition;
    EXPECT_EQ(rect.top, c.expected.top) << c.definition;
    EXPECT_EQ(rect.right, c.expected.right) << c.definition;
    EXPECT_EQ(rect.bottom, c.expected.bottom) << c.definition;
  }
}

TEST_F(AnimactionTest, CallbacksFireInOrderAndOnRunNotInThePassTheLastKeyEnds) {
  Add(root_, "w", TRect(50, 0, 60, 10));
  RunLua(R"(
    local function logger(text) return function() table.insert(log, text .. ':' .. tostring(gAnimaction.item)) end end
    AnimactionStart({{time = 0.05, mx = 100, onStart = logger('s1'), onRun = logger('r1'), onEnd = logger('e1')},
                     {time = 0.05, mx = 100, onStart = logger('s2'), onRun = logger('r2'), onEnd = logger('e2')}}, 'w')
  )");
  Tick({0.03, 0.03, 0.03, 0.03});
  EXPECT_EQ(Log(), "s1:w,r1:w,e1:w,s2:w,r2:w,r2:w,e2:w");
  EXPECT_EQ(root_->FindChildWindow("w", -1)->GetRect().left, 250);
}

TEST_F(AnimactionTest, OneTickThroughSeveralShortKeysAppliesTheSumOnce) {
  TWindow* window = Add(root_, "w", TRect(0, 0, 10, 10));
  RunLua(R"(
    local function logger(text) return function() table.insert(log, text) end end
    AnimactionStart({{time = 0.01, mx = 10, onEnd = logger('a')}, {time = 0.01, mx = 20, onEnd = logger('b')},
                     {time = 0.01, mx = 30, onEnd = logger('c')}, {time = 1, mx = 40, onStart = logger('d')}}, 'w')
  )");
  Tick({0.5});
  EXPECT_EQ(Log(), "a,b,c,d");
  // 0.47 s into the last key's second: 60 + 18.8.
  EXPECT_EQ(window->GetRect().left, 78);
}

TEST_F(AnimactionTest, ZeroTimeAndKeylessDefinitionsNeitherHangNorBlockOthers) {
  TWindow* window = Add(root_, "w", TRect(0, 0, 10, 10));
  TWindow* other = Add(root_, "o", TRect(0, 0, 10, 10));
  RunLua(R"(
    count = 0
    AnimactionStart({flags = 1, {time = 0, mx = 1, onEnd = function() count = count + 1 end}, {time = -3}}, 'w')
    AnimactionStart({name = 'empty'}, 'o')
    AnimactionStart({{time = 1, mx = 10}}, 'o')
  )");
  Tick({0.5, 0.5, 0.5});
  // One cycle a pass, each moving one pixel.
  EXPECT_EQ(LuaString("count"), "3");
  EXPECT_EQ(window->GetRect().left, 3);
  EXPECT_EQ(other->GetRect().left, 10);
}

TEST_F(AnimactionTest, LoopsOfVanishingKeysEndTheirPassAndKeysEndingOnAPassKeepTheirPace) {
  TWindow* tiny = Add(root_, "tiny", TRect(0, 0, 10, 10));
  TWindow* short_ = Add(root_, "short", TRect(0, 0, 10, 10));
  TWindow* paced = Add(root_, "paced", TRect(0, 0, 10, 10));
  RunLua(R"(
    AnimactionStart({flags = 1, {time = 1e-300, mx = 1}}, 'tiny')
    AnimactionStart({flags = 1, {time = 1e-9, mx = 1}}, 'short')
    local function logger(text) return function() table.insert(log, text) end end
    AnimactionStart({flags = 1, {time = 0.016, mx = 16, onStart = logger('s'), onRun = logger('r')}}, 'paced')
  )");
  Tick(std::vector<double>(10, 0.016));
  // A cycle the pass's time cannot tell from none ends the pass; very short cycles stop at the pass's cap.
  EXPECT_EQ(tiny->GetRect().left, 10);
  EXPECT_EQ(short_->GetRect().left, 10 * AnimactionProcessor::kMaxCyclesPerPass);
  // Each 16 ms key ends exactly on a pass; the next pass begins the next cycle, losing no time, and every
  // cycle starts before it runs.
  EXPECT_EQ(paced->GetRect().left, 160);
  EXPECT_EQ(Log().substr(0, 11), "s,r,s,r,s,r");
}

TEST_F(AnimactionTest, UniqueDefinitionsStopsAndStartsFromCallbacks) {
  TWindow* a = Add(root_, "a", TRect(0, 0, 10, 10));
  Add(root_, "b", TRect(0, 0, 10, 10));
  RunLua(R"(
    spin = {name = 'spin', flags = 2, {time = 10, mx = 100}}
    AnimactionStart(spin, 'a') AnimactionStart(spin, 'a') AnimactionStart(spin, 'b')
  )");
  EXPECT_EQ(processor_->GetRunCount(), 2u);
  RunLua("AnimactionStop('spin', 'c') AnimactionStop('other', 'a')");
  EXPECT_EQ(processor_->GetRunCount(), 2u);
  RunLua("AnimactionStop('spin', 'a')");
  ASSERT_EQ(processor_->GetRunCount(), 1u);
  EXPECT_EQ(processor_->GetRun(0).window->GetName(), TString("b"));

  // A callback that starts more runs than the room reserved, then one that stops everything.
  RunLua(R"(
    AnimactionStart({{time = 0, onEnd = function()
      for i = 1, 1500 do AnimactionStart({{time = 1, mx = 1}}, 'a') end
    end}}, '')
  )");
  Tick({0.016});
  EXPECT_EQ(processor_->GetRunCount(), 1501u);
  RunLua("AnimactionStart({{time = 0, onStart = function() AnimactionStopAll() end, mx = 500}}, 'a')");
  Tick({0.016});
  EXPECT_EQ(processor_->GetRunCount(), 0u);
  // The stopped runs applied nothing; only the runs before the stop moved a (by a share of 1 pixel).
  EXPECT_LT(a->GetRect().left, 5);
}

TEST_F(AnimactionTest, ARunWithoutAWindowStillFiresItsCallbacks) {
  RunLua("AnimactionStart({{time = 0.01, onEnd = function() table.insert(log, 'end') end}}, '')");
  RunLua("AnimactionStart({{time = 0.01, onEnd = function() table.insert(log, 'nowhere') end}}, 'missing')");
  Tick({0.016});
  EXPECT_EQ(Log(), "end,nowhere");
  EXPECT_EQ(LuaString("gAnimaction.item"), "<nil>");
}

TEST_F(AnimactionTest, PausingFreezesRunsAndCallbacksUntilTheResume) {
  TWindow* window = Add(root_, "w", TRect(0, 0, 10, 10));
  RunLua("AnimactionStart({{time = 1, mx = 100, onRun = function() table.insert(log, 'run') end}}, 'w')");
  clock_.Advance(16);
  ASSERT_TRUE(processor_->IsReady(TTask::kUpdatePass));
  processor_->Run();
  const int afterFirst = window->GetRect().left;
  EXPECT_EQ(afterFirst, 1);
  processor_->SetPaused(true);
  clock_.Advance(5000);
  EXPECT_FALSE(processor_->IsReady(TTask::kUpdatePass));
  EXPECT_EQ(Log(), "run");
  processor_->SetPaused(false);
  clock_.Advance(484);
  ASSERT_TRUE(processor_->IsReady(TTask::kUpdatePass));
  processor_->Run();
  // Only the time after the resume counts.
  EXPECT_EQ(window->GetRect().left, 50);
  EXPECT_EQ(Log(), "run,run");
}

TEST_F(AnimactionTest, ItemsTurnAboutTheirPivotFromTheAngleTheyStartedAt) {
  GameItem* item = AddItem("knob", TRect(0, 0, 20, 20));
  item->SetAngle(30);
  RunLua("AnimactionStart({{time = 0, rs = 90, x = 3, y = -4}}, 'knob')");
  Tick({0.016});
  EXPECT_FLOAT_EQ(item->GetAngle(), 120);
  EXPECT_FLOAT_EQ(item->GetPivotOffset().x, 3);
  EXPECT_FLOAT_EQ(item->GetPivotOffset().y, -4);

  // A second key and every loop cycle turn on from the run's start, never back to it.
  RunLua("AnimactionStart({flags = 1, {time = 1, rs = 90}, {time = 1, r = 45}}, 'knob')");
  // (ticks of 10 ms, angle): a cycle turns 90 + 45 degrees; angles wrap past 360.
  const std::vector<std::pair<size_t, float>> expected = {{50, 165}, {100, 232.5f}, {200, 7.5f}, {200, 142.5f}};
  for (const auto& [ticks, angle] : expected) {
    Tick(std::vector<double>(ticks, 0.01));
    EXPECT_NEAR(item->GetAngle(), angle, 1e-3);
  }
  EXPECT_EQ(processor_->GetRunCount(), 1u);
}

TEST_F(AnimactionTest, ScaledItemsTakeTheScaleAndStayCentred) {
  GameItem* item = AddItem("gem", TRect(10, 20, 110, 60));
  RunLua("AnimactionStart({{time = 1, sx = 2, sy = 2}}, 'gem')");
  TickFor(1.1, 0.016);
  EXPECT_FLOAT_EQ(item->GetScale().x, 2);
  const TRect& rect = item->GetRect();
  EXPECT_EQ(rect.left, -40);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.Width(), 200);
  EXPECT_EQ(rect.Height(), 80);
}

// The game's main script waits while runs advance: a callback that fails there is logged with its
// traceback, and the script goes on.
TEST_F(AnimactionTest, FailingCallbacksLeaveTheWaitingMainScriptGoingOn) {
  RunMain("local m repeat m = WaitForMessage() until m after = m.name");
  RunLua(R"(
    local function fail(text) return function() error(text) end end
    AnimactionStart({{time = 0.05, onStart = fail('start broke'), onRun = fail('run broke'), onEnd = fail('end broke')},
                     {time = 1}}, '')
  )");
  Tick({0.02, 0.04});
  for (const char* failure : {"start broke", "run broke", "end broke"}) {
    EXPECT_TRUE(log_.EntryMentions(failure, "stack traceback:")) << failure;
  }
  ASSERT_TRUE(script_.IsYielded());
  script_.OnMessage(new TMessage(kGeneric, "went on"), nullptr);
  EXPECT_EQ(Global("after"), "went on");
}

// A run whose window dies goes on without it, unless it loops: that one would never end, and ends there,
// without a callback.
TEST_F(AnimactionTest, AWindowDestroyedMidRunIsForgottenAndALoopingRunEnds) {
  manager_.AddDestroyedListener(&ForgetDestroyedWindow);
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    RunLua("log = {}");
    TWindow* window = Add(root_, "doomed", TRect(0, 0, 10, 10));
    RunLua(std::string("AnimactionStart({flags = ") + (loop ? "1" : "0") +
           ", {time = 1, mx = 100, onRun = function() table.insert(log, 'run') end,"
           "   onEnd = function() table.insert(log, 'end') end}}, 'doomed')");
    Tick({0.25});
    root_->RemoveChild(window);
    manager_.SafeDestroyWindow(window);
    manager_.DestroyPendingWindows();
    if (loop) {
      EXPECT_EQ(processor_->GetRunCount(), 0u);
    } else {
      ASSERT_EQ(processor_->GetRunCount(), 1u);
      EXPECT_EQ(processor_->GetRun(0).window, nullptr);
    }
    Tick({0.5, 0.5});
    EXPECT_EQ(Log(), loop ? "run" : "run,run,end");
    EXPECT_EQ(processor_->GetRunCount(), 0u);
  }
  manager_.RemoveDestroyedListener(&ForgetDestroyedWindow);
}

// Time that went by before a run started is not the run's, however long the processor waited for its
// first pass.
TEST_F(AnimactionTest, ARunsClockStartsWhenTheRunStarts) {
  clock_.Advance(5000);
  RunLua("AnimactionStart({{time = 0.05, onRun = function() table.insert(log, 'run') end,"
         "  onEnd = function() table.insert(log, 'end') end}}, '')");
  clock_.Advance(16);
  ASSERT_TRUE(processor_->IsReady(TTask::kUpdatePass));
  processor_->Run();
  EXPECT_EQ(Log(), "run");
  clock_.Advance(40);
  processor_->Run();
  EXPECT_EQ(Log(), "run,end");
}

}  // namespace
}  // namespace TS50
