// The headless window back end: no window and no native input. Presenting only counts frames; the
// desktop size is what the test sets; messages reach the framework through Framework::PostMessage.
// With vsync asked for, a present waits for the next refresh of a 60 Hz display, timed on the clock of
// sys/os (a test's manual clock moves on by the wait), so a headless game runs at the rate it would
// have on a screen instead of spinning a core.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sys/window/refresh_pacer.h"
#include "sys/window/window_backend.h"

namespace TS50::winfw {

class HeadlessBackend final : public WindowBackend {
 public:
  explicit HeadlessBackend(UINT desktopWidth = 1920, UINT desktopHeight = 1080)
      : desktopWidth_(desktopWidth), desktopHeight_(desktopHeight) {}

  // Test controls and observations.
  void SetDesktopResolution(UINT width, UINT height);
  void SetFailWindowCreation(bool fail) { failWindowCreation_ = fail; }
  const DisplayModeRequest& GetDisplayMode() const { return mode_; }
  int GetPresentCount() const { return presentCount_; }
  const CursorRequest& GetLastCursor() const { return lastCursor_; }
  // The interval of a timer, 0 when none is set.
  UINT GetTimerInterval(UINT id) const;
  bool IsHoverTracked() const { return hoverTracked_; }
  bool IsLeaveTracked() const { return leaveTracked_; }
  bool HasCapture() const { return capture_; }
  int GetFocusCount() const { return focusCount_; }
  struct WindowMove {
    int x;
    int y;
    UINT width;
    UINT height;
    bool operator==(const WindowMove&) const = default;
  };
  // Every MoveWindow, oldest first.
  const std::vector<WindowMove>& GetWindowMoves() const { return windowMoves_; }
  // A window the test minimizes (false) reads as not shown. Each wait for events is counted and runs the
  // test's hook, which may post messages or show the window again.
  void SetWindowShown(bool shown) { windowShown_ = shown; }
  void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  int GetWaitCount() const { return waitCount_; }
  // A clipboard that refuses to open.
  void SetClipboardUnavailable(bool unavailable) { clipboardUnavailable_ = unavailable; }

  void SetPresentPath(PresentPath path) override { presentPath_ = path; }
  PresentPath GetPresentPath() const { return presentPath_; }
  bool CreateWindow(const std::string& title) override;
  void DestroyWindow() override;
  HWND GetHandle() const override { return windowCreated_ ? const_cast<HeadlessBackend*>(this) : nullptr; }
  void ApplyDisplayMode(const DisplayModeRequest& request) override { mode_ = request; }
  void GetDesktopResolution(UINT* width, UINT* height) override;
  void MoveWindow(int x, int y, UINT width, UINT height) override {
    windowMoves_.push_back(WindowMove{x, y, width, height});
  }
  void Present(const video::SoftwareDevice::PresentedFrame& frame, video::SoftwareDevice& device,
               const CursorRequest& cursor) override;
  void PumpEvents(std::deque<Message>*) override {}
  bool IsWindowShown() const override { return windowShown_; }
  void WaitForEvents(int) override {
    ++waitCount_;
    if (waitHook_) waitHook_();
  }
  void SetTimer(UINT id, UINT intervalMs) override { timers_[id] = intervalMs; }
  bool TrackMouse(bool hover, bool leave) override;
  void SetCapture(bool capture) override { capture_ = capture; }
  void SetFocus() override { ++focusCount_; }
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string* text) override;

  const std::string& GetTitle() const { return title_; }

 private:
  UINT desktopWidth_;
  UINT desktopHeight_;
  bool failWindowCreation_ = false;
  bool windowShown_ = true;
  std::function<void()> waitHook_;
  int waitCount_ = 0;
  bool windowCreated_ = false;
  std::string title_;
  DisplayModeRequest mode_;
  int presentCount_ = 0;
  RefreshPacer pacer_;
  PresentPath presentPath_ = PresentPath::kAuto;
  CursorRequest lastCursor_;
  std::map<UINT, UINT> timers_;
  bool hoverTracked_ = false;
  bool leaveTracked_ = false;
  bool capture_ = false;
  int focusCount_ = 0;
  std::vector<WindowMove> windowMoves_;
  bool clipboardUnavailable_ = false;
  bool clipboardHasText_ = false;
  std::string clipboard_;
};

}  // namespace TS50::winfw
