#include "sys/window/headless/headless_backend.h"

#include <algorithm>

#include "sys/os/clock.h"

namespace TS50::winfw {

void HeadlessBackend::SetDesktopResolution(UINT width, UINT height) {
  desktopWidth_ = width;
  desktopHeight_ = height;
}

UINT HeadlessBackend::GetTimerInterval(UINT id) const {
  const auto found = timers_.find(id);
  return found != timers_.end() ? found->second : 0;
}

bool HeadlessBackend::CreateWindow(const std::string& title) {
  if (failWindowCreation_) return false;
  windowCreated_ = true;
  title_ = title;
  return true;
}

void HeadlessBackend::DestroyWindow() {
  windowCreated_ = false;
  timers_.clear();
  capture_ = false;
}

void HeadlessBackend::GetDesktopResolution(UINT* width, UINT* height) {
  *width = desktopWidth_;
  *height = desktopHeight_;
}

// Refresh k comes at origin + k * 1000 / 60 ms, rounded up.
void HeadlessBackend::WaitForRefresh() {
  const int now = GetMonotonicMs();
  // A clock set back (tests) starts the refreshes again from now.
  if (!refreshStarted_ || TimeDiff(now, refreshOriginMs_) < 0) {
    refreshStarted_ = true;
    refreshOriginMs_ = now;
    lastRefresh_ = 0;
  }
  const int64_t elapsed = TimeDiff(now, refreshOriginMs_);
  const int64_t refreshNowOrLater = (elapsed * kRefreshHz + 999) / 1000;
  lastRefresh_ = std::max(lastRefresh_ + 1, refreshNowOrLater);
  const int64_t refreshAt = (lastRefresh_ * 1000 + kRefreshHz - 1) / kRefreshHz;
  SleepOnClock(static_cast<int>(refreshAt - elapsed));
}

void HeadlessBackend::Present(const video::SoftwareDevice::PresentedFrame&, const CursorRequest& cursor) {
  if (mode_.vsync) WaitForRefresh();
  ++presentCount_;
  lastCursor_ = cursor;
  lastCursor_.image = nullptr;  // the device's cursor picture lives only during the call
}

bool HeadlessBackend::TrackMouse(bool hover, bool leave) {
  if (!windowCreated_) return false;
  hoverTracked_ = hoverTracked_ || hover;
  leaveTracked_ = leaveTracked_ || leave;
  return true;
}

bool HeadlessBackend::SetClipboardText(const std::string& text) {
  if (clipboardUnavailable_) return false;
  clipboard_ = text;
  clipboardHasText_ = true;
  return true;
}

bool HeadlessBackend::GetClipboardText(std::string* text) {
  if (clipboardUnavailable_ || !clipboardHasText_) return false;
  *text = clipboard_;
  return true;
}

}  // namespace TS50::winfw
