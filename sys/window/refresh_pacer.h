// Paces presents as a display of a given refresh rate would: each frame waits for the first refresh after
// both now and the refresh the frame before it was shown at. Timed on the clock of sys/os, so a test's
// manual clock moves on by the wait. Used where nothing else waits for the display: a run without a
// window, and a window presented through its surface.
#pragma once

#include <cstdint>

namespace TS50::winfw {

class RefreshPacer {
 public:
  static constexpr int kDefaultRefreshHz = 60;

  // Refreshes per second; values below 1 mean the default.
  void SetRefreshRate(int hz) { hz_ = hz > 0 ? hz : kDefaultRefreshHz; }
  // Waits for the next refresh.
  void Wait();

 private:
  int hz_ = kDefaultRefreshHz;
  bool started_ = false;
  int originMs_ = 0;          // the clock reading refresh 0 came at
  std::int64_t lastRefresh_ = 0;  // the refresh the previous frame was shown at
};

}  // namespace TS50::winfw
