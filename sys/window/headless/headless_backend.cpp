/*
 * Records in member fields what the framework asks of a window, for a test to read back through
 * the getters. CreateWindow sets the flag that GetHandle and TrackMouse depend on, and
 * DestroyWindow clears it along with the timers and the capture. Switches set by the test make
 * window creation or the clipboard calls fail.
 */
#include "sys/window/headless/headless_backend.h"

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

void HeadlessBackend::Present(const video::SoftwareDevice::PresentedFrame&, video::SoftwareDevice&,
                              const CursorRequest& cursor) {
  if (mode_.vsync) pacer_.Wait();
  ++presentCount_;
  lastCursor_ = cursor;
  lastCursor_.image = nullptr;  // the device's cursor picture lives only during the call
}

bool HeadlessBackend::TrackMouse(bool hover, bool leave) {
  if (!windowCreated_) return false;
  // Requests add up: passing false leaves an earlier true in place.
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
  // An empty text that was set still succeeds; on failure *text stays as it was.
  if (clipboardUnavailable_ || !clipboardHasText_) return false;
  *text = clipboard_;
  return true;
}

}  // namespace TS50::winfw
