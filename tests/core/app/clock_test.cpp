/*
 * Checks that TClock counts only the platform time that passes while it runs. The tests move a
 * manual platform clock by exact amounts, so the expected times are exact too. The last test adds
 * the portal bridge, whose host pauses are taken out of the platform time before the clock sees
 * it.
 */
#include "core/app/clock.h"

#include <gtest/gtest.h>

#include "core/app/portal_bridge.h"
#include "sys/os/clock.h"

namespace TS50 {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  TManualClockScope platform_{5000};
  // Declared after platform_, so the clock is created once manual time is in place.
  std::shared_ptr<TClock> clock_ = TClock::Create();
};

TEST_F(ClockTest, StartsPausedAtZeroAndCountsFromTheFirstStart) {
  EXPECT_TRUE(clock_->IsPaused());
  platform_.Advance(300);
  EXPECT_EQ(clock_->GetTime(), 0);
  clock_->Start();
  EXPECT_EQ(clock_->GetTime(), 0);
  platform_.Advance(40);
  EXPECT_EQ(clock_->GetTime(), 40);
  EXPECT_STREQ(clock_->GetClassName(), "TClock");
  EXPECT_TRUE(clock_->IsKindOf(TClock::ClassId()));
}

TEST_F(ClockTest, PauseFreezesAndStartContinues) {
  clock_->Start();
  platform_.Advance(100);
  // Pause returns whether the clock was paused already: false the first time, true the second.
  EXPECT_FALSE(clock_->Pause());
  EXPECT_TRUE(clock_->Pause());
  platform_.Advance(1000);
  EXPECT_EQ(clock_->GetTime(), 100);
  clock_->Start();
  EXPECT_EQ(clock_->GetTime(), 100);
  platform_.Advance(5);
  EXPECT_EQ(clock_->GetTime(), 105);
  // A second pause and start counts both pauses out.
  clock_->Pause();
  platform_.Advance(70);
  clock_->Start();
  platform_.Advance(1);
  // 100 + 5 + 1 ran; the 1000 and the 70 passed during pauses.
  EXPECT_EQ(clock_->GetTime(), 106);
}

TEST_F(ClockTest, StopThenStartCountsFromZero) {
  clock_->Start();
  platform_.Advance(250);
  clock_->Stop();
  EXPECT_TRUE(clock_->IsPaused());
  platform_.Advance(80);
  EXPECT_EQ(clock_->GetTime(), 0);
  clock_->Start();
  platform_.Advance(30);
  EXPECT_EQ(clock_->GetTime(), 30);
}

TEST_F(ClockTest, SetTimeOnRunningAndPausedClocks) {
  clock_->Start();
  platform_.Advance(20);
  clock_->SetTime(500);
  EXPECT_EQ(clock_->GetTime(), 500);
  platform_.Advance(10);
  EXPECT_EQ(clock_->GetTime(), 510);

  clock_->Pause();
  // A time set during a pause holds still, and the next start counts on from it.
  clock_->SetTime(500);
  platform_.Advance(99);
  EXPECT_EQ(clock_->GetTime(), 500);
  clock_->Start();
  platform_.Advance(1);
  EXPECT_EQ(clock_->GetTime(), 501);
}

TEST_F(ClockTest, PlatformTimerWrapDoesNotDisturbTheClock) {
  // 0x7FFFFFF0 + 0x20 goes past the largest signed 32-bit value, yet the difference must still
  // come out as 0x20.
  platform_.Set(0x7FFFFFF0);
  clock_->Start();
  platform_.Advance(0x20);
  EXPECT_EQ(clock_->GetTime(), 0x20);
}

// The platform time leaves out what a portal host held the game paused, so a
// clock running across a host pause counts on from where the pause began.
class PortalClockTest : public ClockTest {
 protected:
  // Runs before the base fixture's members go, so the manual clock is still there while store and
  // portal state are cleared.
  ~PortalClockTest() override {
    TGameState::DeleteInstance();
    ResetPortalState();
  }
};

TEST_F(PortalClockTest, HostPausesDoNotCount) {
  AddMsnHandler();
  TMsnZylomHandler bridge;
  clock_->Start();
  platform_.Advance(100);
  bridge.OnSetState("windowmessage", "4");  // the host pauses the game
  platform_.Advance(5000);
  bridge.OnSetState("windowmessage", "5");  // and resumes it
  platform_.Advance(20);
  EXPECT_EQ(PortalGetPausedTotal(), 5000);
  // 100 + 5000 + 20 = 5120 ms went by on the platform, less 5000 paused by the host.
  EXPECT_EQ(clock_->GetTime(), 120);
}

}  // namespace
}  // namespace TS50
