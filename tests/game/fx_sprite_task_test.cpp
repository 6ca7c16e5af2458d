// The effects' task: whole 12 ms steps per tick on the play field's clock, at most four, the rest
// dropped; effects not yet drawn wait; the task ends with its last effect and comes back with the next.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/fx_fixture.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Counts its updates and the simulated time they carried.
constexpr const char* kCounter = R"(
steps = 0
simulatedMs = 0
function Update(s)
  steps = steps + 1
  simulatedMs = simulatedMs + s * 1000
end
)";

class FxSpriteTaskTest : public ::testing::Test {
 protected:
  TLogCapture log_;
  TFxWorld world_;
};

TEST_F(FxSpriteTaskTest, TicksGiveWholeStepsAndDropTheRest) {
  const struct {
    const char* what;
    bool drawn;
    std::vector<int> gaps;   // ms from one tick to the next
    std::vector<int> steps;  // the effect's steps after each tick
  } cases[] = {
      {"30 ms apart: 2 steps each, 6 ms dropped", true, {30, 30, 30}, {2, 4, 6}},
      {"a tick 100 ms late: 4 steps", true, {100, 15}, {4, 5}},
      {"15 ms apart: 1 step each", true, {15, 15, 15, 15}, {1, 2, 3, 4}},
      // Before its period the task does not run; the time counts at the tick that follows.
      {"a tick before the period", true, {10, 14}, {0, 2}},
      {"not drawn yet", false, {30, 100, 15}, {0, 0, 0}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::shared_ptr<TFxSprite> effect = world_.Strike(1, kCounter);
    if (test.drawn) effect->Draw(TDrawParams(), -1);
    for (size_t i = 0; i < test.gaps.size(); ++i) {
      world_.Tick(test.gaps[i]);
      EXPECT_EQ(TFxWorld::Global(*effect, "steps"), test.steps[i]) << "tick " << i;
    }
    EXPECT_NEAR(TFxWorld::Global(*effect, "simulatedMs"), 12.0 * test.steps.back(), 1e-6);
  }
}

TEST_F(FxSpriteTaskTest, TheTaskEndsWithItsLastEffectAndANewOneComesBack) {
  std::shared_ptr<TFxSprite> first = world_.Strike(1, kCounter);
  std::shared_ptr<TFxSprite> second = world_.Strike(1, kCounter);
  TFxSpriteAnimTask* task = TFxSpriteAnimTask::FindInstance();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetEffectCount(), 2);
  EXPECT_EQ(world_.TaskCount(), 1);

  // An effect that calls Done leaves at the next tick; the other keeps the task alive.
  first->Draw(TDrawParams(), -1);
  first->RunScript("Done()");
  EXPECT_TRUE(first->IsFinished());
  world_.Tick(15);
  EXPECT_EQ(task->GetEffectCount(), 1);
  EXPECT_EQ(TFxWorld::Global(*first, "steps"), 0);

  second.reset();
  world_.Tick(15);
  EXPECT_EQ(TFxSpriteAnimTask::FindInstance(), nullptr);
  EXPECT_EQ(world_.TaskCount(), 0);

  const std::shared_ptr<TFxSprite> third = world_.Strike(1, kCounter);
  ASSERT_NE(TFxSpriteAnimTask::FindInstance(), nullptr);
  EXPECT_EQ(world_.TaskCount(), 1);
  third->Draw(TDrawParams(), -1);
  world_.Tick(15);
  EXPECT_EQ(TFxWorld::Global(*third, "steps"), 1);
}

TEST_F(FxSpriteTaskTest, AnotherClockStartsTheCountAfresh) {
  const std::shared_ptr<TFxSprite> effect = world_.Strike(1, kCounter);
  effect->Draw(TDrawParams(), -1);
  // The play field's clock reads far from the one the task ran on: no burst of steps at the switch.
  auto playField = std::make_shared<TTickClock>();
  playField->now = 90000;
  TFxSpriteAnimTask::FindInstance()->UseClock(playField);
  playField->now += 15;
  world_.Tick(0);
  EXPECT_EQ(TFxWorld::Global(*effect, "steps"), 1);
}

}  // namespace
}  // namespace TS50
