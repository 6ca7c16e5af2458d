#include "sys/window/refresh_pacer.h"

#include <algorithm>

#include "sys/os/clock.h"

namespace TS50::winfw {

// Refresh k comes at origin + k * 1000 / hz ms, rounded up.
void RefreshPacer::Wait() {
  const int now = GetMonotonicMs();
  // A clock set back (tests) starts the refreshes again from now.
  if (!started_ || TimeDiff(now, originMs_) < 0) {
    started_ = true;
    originMs_ = now;
    lastRefresh_ = 0;
  }
  const std::int64_t elapsed = TimeDiff(now, originMs_);
  const std::int64_t refreshNowOrLater = (elapsed * hz_ + 999) / 1000;
  lastRefresh_ = std::max(lastRefresh_ + 1, refreshNowOrLater);
  const std::int64_t refreshAt = (lastRefresh_ * 1000 + hz_ - 1) / hz_;
  SleepOnClock(static_cast<int>(refreshAt - elapsed));
}

}  // namespace TS50::winfw
