#include "sys/window/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "sys/os/clock.h"
#include "sys/video/software/software_direct3d.h"

namespace TS50::winfw {
namespace {

// Presents under vsync wait for the refreshes of a 60 Hz display, on the test clock.
TEST(HeadlessBackend, VsyncPresentsWaitOutTheRefreshesOfA60HzDisplay) {
  struct TCase {
    bool vsync;
    int workMs;  // the time each frame takes before it is presented
    int frames;
    int endMs;   // the clock after the last present, from 0
  } const cases[] = {
      {false, 0, 60, 0},     // no vsync: no wait
      {false, 7, 10, 70},
      {true, 0, 60, 1000},   // one refresh a frame: 60 frames a second
      {true, 0, 3, 50},      // refresh k at k * 1000 / 60 ms, rounded up
      {true, 5, 60, 1005},   // work shorter than a refresh is hidden by the wait (refresh 0 at 5 ms)
      {true, 20, 30, 1004},  // longer: each frame waits for the next refresh, two refreshes a frame
  };
  const std::vector<std::uint32_t> pixels(4, 0);
  const video::SoftwareDevice::PresentedFrame frame{pixels.data(), 2, 2, 8};
  video::SoftwareDevice* device = video::CreateSoftwareDevice();
  for (const TCase& c : cases) {
    TManualClockScope clock(0);
    HeadlessBackend backend;
    ASSERT_TRUE(backend.CreateWindow("Game"));
    DisplayModeRequest mode;
    mode.width = 2;
    mode.height = 2;
    mode.vsync = c.vsync;
    backend.ApplyDisplayMode(mode);
    for (int i = 0; i < c.frames; ++i) {
      clock.Advance(c.workMs);
      backend.Present(frame, *device, CursorRequest{});
    }
    EXPECT_EQ(GetMonotonicMs(), c.endMs) << c.vsync << " " << c.workMs << " " << c.frames;
    EXPECT_EQ(backend.GetPresentCount(), c.frames);
  }
  device->Release();
}

}  // namespace
}  // namespace TS50::winfw
