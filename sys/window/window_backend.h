// What the window framework needs of a windowing system: one window, its presentation, its input as
// neutral messages, timers, pointer tracking, capture and the clipboard. Two back ends implement it: SDL2
// (a real window) and headless (no window; tests inject messages).
#pragma once

#include <deque>
#include <string>

#include "sys/video/software/software_device.h"
#include "sys/window/messages.h"

namespace TS50::winfw {

struct DisplayModeRequest {
  UINT width = 0;   // the client area, which is the back buffer
  UINT height = 0;
  bool windowed = true;
  bool vsync = false;
  bool clipCursorInFullScreen = true;
  // The game's picture, centred in the client area (a letterbox leaves bands around it); 0: all of it. A
  // pointer over the picture stays over the same point of it when the mode changes.
  UINT pictureWidth = 0;
  UINT pictureHeight = 0;
};

// How a window shows its frames: "auto" picks the window's surface when the only renderer at hand draws
// in software, the renderer otherwise.
enum class PresentPath { kAuto, kSurface, kRenderer };

// The cursor the device shows: its own image, or the system arrow.
struct CursorRequest {
  bool visible = false;
  bool systemArrow = true;
  const video::SoftwareDevice::CursorState* image = nullptr;  // used when not the system arrow
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // How the next window presents; back ends with one way of presenting only note it.
  virtual void SetPresentPath(PresentPath path) = 0;
  // Creates the window, hidden until a display mode is applied. False on failure.
  virtual bool CreateWindow(const std::string& title) = 0;
  virtual void DestroyWindow() = 0;
  // The window's handle; null when there is none.
  virtual HWND GetHandle() const = 0;

  // Sizes the client area and switches between a window and the full screen; shows the window. A pointer
  // over the picture is put over the same point of it as shown after the change; elsewhere it stays put.
  virtual void ApplyDisplayMode(const DisplayModeRequest& request) = 0;
  virtual void GetDesktopResolution(UINT* width, UINT* height) = 0;
  // Moves the window's top-left corner to (x, y) and sizes it width x height, repainting it.
  virtual void MoveWindow(int x, int y, UINT width, UINT height) = 0;

  // Shows a presented back buffer (scaled to the window's client area), then the cursor over it. device
  // is the one that presented it, whose drawing threads may do the scaling.
  virtual void Present(const video::SoftwareDevice::PresentedFrame& frame, video::SoftwareDevice& device,
                       const CursorRequest& cursor) = 0;

  // Appends the messages of pending native input, in order.
  virtual void PumpEvents(std::deque<Message>* queue) = 0;
  // False from when the window was seen minimized or hidden until it is seen shown again (as PumpEvents
  // hears of it): nothing drawn then can be seen.
  virtual bool IsWindowShown() const = 0;
  // Sleeps until native input (a window event included) is pending, or timeoutMs has passed.
  virtual void WaitForEvents(int timeoutMs) = 0;

  // A WM_TIMER with wParam id every intervalMs, from now on; another call with the same id replaces it.
  virtual void SetTimer(UINT id, UINT intervalMs) = 0;
  // Asks for one WM_MOUSEHOVER after the pointer rests (ending the hover request) and one WM_MOUSELEAVE
  // when it leaves the window (ending both requests). False when the request cannot be made.
  virtual bool TrackMouse(bool hover, bool leave) = 0;
  virtual void SetCapture(bool capture) = 0;
  virtual void SetFocus() = 0;

  virtual bool SetClipboardText(const std::string& text) = 0;
  // False when the clipboard holds no text.
  virtual bool GetClipboardText(std::string* text) = 0;
};

}  // namespace TS50::winfw
