#include "sys/os/clock.h"

#include <gtest/gtest.h>

#include <climits>

namespace TS50 {
namespace {

TEST(MonotonicClock, ManualClockMovesOnlyWhenTold) {
  {
    TManualClockScope clock(1000);
    EXPECT_TRUE(IsManualClock());
    EXPECT_EQ(GetMonotonicMs(), 1000);
    EXPECT_EQ(GetMonotonicMs(), 1000);
    clock.Advance(16);
    EXPECT_EQ(GetMonotonicMs(), 1016);
    clock.Set(5);
    EXPECT_EQ(GetMonotonicMs(), 5);
    // Past the top of the range it wraps as the real clock does.
    clock.Set(INT_MAX);
    clock.Advance(2);
    EXPECT_EQ(GetMonotonicMs(), INT_MIN + 1);
  }
  EXPECT_FALSE(IsManualClock());
}

TEST(MonotonicClock, RealClockNeverGoesBack) {
  int previous = GetMonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const int now = GetMonotonicMs();
    EXPECT_GE(now - previous, 0);
    previous = now;
  }
}

}  // namespace
}  // namespace TS50
