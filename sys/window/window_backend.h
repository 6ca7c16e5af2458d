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
};

// The cursor the device shows: its own image, or the system arrow.
struct CursorRequest {
  bool visible = false;
  bool systemArrow = true;
  const video::SoftwareDevice::CursorState* image = nullptr;  // used when not the system arrow
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // Creates the window, hidden until a display mode is applied. False on failure.
  virtual bool CreateWindow(const std::string& title) = 0;
  virtual void DestroyWindow() = 0;
  // The window's handle; null when there is none.
  virtual HWND GetHandle() const = 0;

  // Sizes the client area and switches between a window and the full screen; shows the window.
  virtual void ApplyDisplayMode(const DisplayModeRequest& request) = 0;
  virtual void GetDesktopResolution(UINT* width, UINT* height) = 0;
  // Moves the window's top-left corner to (x, y) and sizes it width x height, repainting it.
  virtual void MoveWindow(int x, int y, UINT width, UINT height) = 0;

  // Shows a presented back buffer, then the cursor over it.
  virtual void Present(const video::SoftwareDevice::PresentedFrame& frame, const CursorRequest& cursor) = 0;

  // Appends the messages of pending native input, in order.
  virtual void PumpEvents(std::deque<Message>* queue) = 0;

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
