// Turns SDL2 events into the neutral window messages, and synthesises what SDL2 does not send: the
// character messages of Backspace, Tab, Enter and Escape, hover after the pointer rests, leave notices
// on request, and window timers. Pure translation: it never calls SDL, so tests feed it events.
#pragma once

#include <SDL2/SDL_events.h>

#include <deque>
#include <map>

#include "sys/window/messages.h"

namespace TS50::winfw {

// How long the pointer must rest before a hover notice (the Windows default).
constexpr int kHoverTimeMs = 400;

class SdlInputAdapter {
 public:
  void SetWindow(HWND window) { window_ = window; }
  // The window's size in the pointer's units and the client area's (the back buffer's) it shows scaled
  // to fill it: pointer positions are given in the client area's pixels. A pointer inside the window
  // that the new scale puts elsewhere gets a move at the next Tick.
  void SetPointerScale(int windowWidth, int windowHeight, int clientWidth, int clientHeight);
  // Where the pointer is, read from the display when the window shows or changes its mode (x, y in the
  // window's pixels): a window shown under a resting pointer may hear no enter and no move, and SDL's
  // own point stays stale. A pointer inside gets a move at the next Tick, and the point holds for
  // button events until SDL reports a move.
  void SetPointerPosition(int x, int y, bool inside);

  // Appends the messages of one event that arrived at nowMs.
  void Translate(const SDL_Event& event, int nowMs, std::deque<Message>* out);
  // Appends the synthesised messages due at nowMs: a move the pointer's new mapping asks for, a hover
  // notice, then timers.
  void Tick(int nowMs, std::deque<Message>* out);

  void SetTimer(UINT id, UINT intervalMs, int nowMs);
  void KillTimers() { timers_.clear(); }
  // A hover notice after the pointer has rested kHoverTimeMs from now (or from its next move), which ends
  // the hover request; a leave notice when it leaves the window (at once when it is already outside),
  // which ends both requests.
  void TrackMouse(bool hover, bool leave, int nowMs);

 private:
  struct Timer {
    UINT intervalMs;
    int dueMs;
  };

  void TranslateKey(const SDL_KeyboardEvent& key, std::deque<Message>* out);
  void TranslateText(const char* text, std::deque<Message>* out);
  void TranslateButton(const SDL_MouseButtonEvent& button, std::deque<Message>* out);
  void TranslateWindowEvent(const SDL_WindowEvent& window, std::deque<Message>* out);
  void Post(std::deque<Message>* out, UINT message, WPARAM wParam, LPARAM lParam) const;
  void PostLeave(std::deque<Message>* out);
  // MK_ flags of the buttons held and of Shift and Ctrl.
  WPARAM MouseKeyFlags() const;
  // The pointer in the client area's pixels, through the present's scale.
  LPARAM PointerLParam() const;
  int ClientX() const;
  int ClientY() const;

  HWND window_ = nullptr;
  Uint16 modifiers_ = 0;  // as of the last key event
  WPARAM buttons_ = 0;    // MK_ flags of the buttons held
  int pointerX_ = 0;  // in the window's pixels; mapped when read
  int pointerY_ = 0;
  bool movePending_ = false;  // the game's idea of the pointer is to be brought up to date
  bool sdlPointKnown_ = true;  // SDL's event points are current (false after a read until a move)
  int windowWidth_ = 0, windowHeight_ = 0;  // 0: the window shows the client area unscaled
  int clientWidth_ = 0, clientHeight_ = 0;
  bool pointerInside_ = false;
  bool hoverTracked_ = false;
  int hoverStartMs_ = 0;
  bool leaveTracked_ = false;
  bool leavePending_ = false;
  std::map<UINT, Timer> timers_;
};

}  // namespace TS50::winfw
