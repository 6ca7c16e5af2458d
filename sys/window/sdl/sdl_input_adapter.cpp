/*
 * Keeps the little state that later messages need (the pointer's point, held buttons, modifiers,
 * tracking requests, timers) and appends messages to a queue the caller owns. Translate handles
 * what SDL reports; Tick handles what time or an earlier call brings about, so hover notices,
 * timers and pending moves appear only when it is called. The pointer is stored in window pixels
 * and mapped to client pixels when a message is made, so a new scale also applies to a point taken
 * earlier. The caller passes the time in, and it must come from one clock, as due times are
 * compared with it.
 */
#include "sys/window/sdl/sdl_input_adapter.h"

#include <algorithm>

#include "sys/os/clock.h"
#include "sys/os/utf8_decode.h"
#include "sys/window/pointer_mapping.h"
#include "sys/window/sdl/sdl_keys.h"
#include "sys/window/virtual_keys.h"

namespace TS50::winfw {
namespace {

// Windows never fires a timer more often than this.
constexpr UINT kMinimumTimerMs = 10;
// The largest wheel movement one message's signed 16-bit delta holds.
constexpr int kMaxWheelNotches = 0x7FFF / WHEEL_DELTA;

struct ButtonMessages {
  WPARAM mask;
  UINT down;
  UINT doubleClick;  // the message of every second press in a row
  UINT up;
};

// On false nothing is written to messages, so the caller must return before reading it.
bool LookupButton(Uint8 button, ButtonMessages* messages) {
  switch (button) {
    case SDL_BUTTON_LEFT: *messages = {MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP}; return true;
    case SDL_BUTTON_RIGHT: *messages = {MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP}; return true;
    case SDL_BUTTON_MIDDLE: *messages = {MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP}; return true;
    // Both side buttons share one set of messages, and TranslateButton tells them apart in the
    // high word of wParam. The double-click entry repeats the press message, so a quick second
    // press arrives as an ordinary one.
    case SDL_BUTTON_X1: *messages = {MK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONUP}; return true;
    case SDL_BUTTON_X2: *messages = {MK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONUP}; return true;
    default: return false;
  }
}

// Rebuilds the held buttons from the full state SDL sends with each move. Translate overwrites
// buttons_ with the result, so a press or release that went unheard is put right by the next
// motion.
WPARAM ButtonsFromState(Uint32 state) {
  WPARAM flags = 0;
  if ((state & SDL_BUTTON_LMASK) != 0) flags |= MK_LBUTTON;
  if ((state & SDL_BUTTON_RMASK) != 0) flags |= MK_RBUTTON;
  if ((state & SDL_BUTTON_MMASK) != 0) flags |= MK_MBUTTON;
  if ((state & SDL_BUTTON_X1MASK) != 0) flags |= MK_XBUTTON1;
  if ((state & SDL_BUTTON_X2MASK) != 0) flags |= MK_XBUTTON2;
  return flags;
}

// The virtual keys of these four equal their ASCII control codes (8, 9, 13 and 27), which lets
// TranslateKey send the key code itself as the character.
bool IsCharacterKey(int virtualKey) {
  return virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_RETURN || virtualKey == VK_ESCAPE;
}

}  // namespace

void SdlInputAdapter::Post(std::deque<Message>* out, UINT message, WPARAM wParam, LPARAM lParam) const {
  out->push_back(Message{window_, message, wParam, lParam});
}

WPARAM SdlInputAdapter::MouseKeyFlags() const {
  WPARAM flags = buttons_;
  if ((modifiers_ & KMOD_SHIFT) != 0) flags |= MK_SHIFT;
  if ((modifiers_ & KMOD_CTRL) != 0) flags |= MK_CONTROL;
  return flags;
}

// One size that is not positive zeroes all four, so a half-known scale is never used. The mapped
// position is taken before and after the change; calling this again with the same sizes therefore
// queues no move.
void SdlInputAdapter::SetPointerScale(int windowWidth, int windowHeight, int clientWidth, int clientHeight) {
  const LPARAM before = PointerLParam();
  const bool usable = windowWidth > 0 && windowHeight > 0 && clientWidth > 0 && clientHeight > 0;
  windowWidth_ = usable ? windowWidth : 0;
  windowHeight_ = usable ? windowHeight : 0;
  clientWidth_ = usable ? clientWidth : 0;
  clientHeight_ = usable ? clientHeight : 0;
  // A point taken before the first frame (its scale unknown) is read again through the scale it shows at.
  if (pointerInside_ && PointerLParam() != before) movePending_ = true;
}

void SdlInputAdapter::SetPointerPosition(int x, int y, bool inside) {
  pointerX_ = x;
  pointerY_ = y;
  pointerInside_ = inside;
  // Assigned rather than only set, so a reading that finds the pointer outside also drops a move
  // still waiting.
  movePending_ = inside;
  sdlPointKnown_ = false;
}

int SdlInputAdapter::ClientX() const { return ClientPixelUnder(pointerX_, windowWidth_, clientWidth_); }

int SdlInputAdapter::ClientY() const { return ClientPixelUnder(pointerY_, windowHeight_, clientHeight_); }

LPARAM SdlInputAdapter::PointerLParam() const { return MakeLParam(ClientX(), ClientY()); }

void SdlInputAdapter::Translate(const SDL_Event& event, int nowMs, std::deque<Message>* out) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key, out);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text.text, out);
      break;
    case SDL_MOUSEMOTION:
      pointerX_ = event.motion.x;
      pointerY_ = event.motion.y;
      pointerInside_ = true;
      sdlPointKnown_ = true;
      // The move posted below already carries the newest point, so one still waiting for Tick
      // would only repeat it.
      movePending_ = false;
      buttons_ = ButtonsFromState(event.motion.state);
      hoverStartMs_ = nowMs;  // the rest starts again
      // Windows asks for the cursor before every move inside the client area.
      Post(out, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MakeLParam(static_cast<int>(HTCLIENT), WM_MOUSEMOVE));
      Post(out, WM_MOUSEMOVE, MouseKeyFlags(), PointerLParam());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(event.button, out);
      break;
    case SDL_MOUSEWHEEL: {
      // SDL marks a wheel whose direction the system has reversed; negating gives back the
      // physical direction. A purely horizontal scroll has a y of 0 and sends nothing.
      int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      // WHEEL_DELTA is 120, so the limit is 32767 / 120 = 273 notches, or a delta of 32760. One
      // more would make 32880, which a signed 16-bit reader sees as negative.
      notches = std::clamp(notches, -kMaxWheelNotches, kMaxWheelNotches);
      if (notches != 0) {
        Post(out, WM_MOUSEWHEEL, MakeWParam(static_cast<unsigned>(MouseKeyFlags()), notches * WHEEL_DELTA),
             PointerLParam());
      }
      break;
    }
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window, out);
      break;
    case SDL_DISPLAYEVENT:
      Post(out, WM_DISPLAYCHANGE, 0, 0);
      break;
    case SDL_QUIT:
      Post(out, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void SdlInputAdapter::TranslateKey(const SDL_KeyboardEvent& key, std::deque<Message>* out) {
  // Stored before the early return below, so a key without a virtual key still updates the
  // modifiers that mouse and text messages use.
  modifiers_ = key.keysym.mod;
  const TranslatedKey translated = TranslateSdlKey(key.keysym.scancode, key.keysym.sym, key.keysym.mod);
  if (translated.virtualKey == 0) return;
  const bool down = key.type == SDL_KEYDOWN;
  // When the last Alt is released SDL has already taken it out of the modifiers, so alt is false
  // here and the system test has to name VK_MENU itself. Alt+F4 gives WM_SYSKEYDOWN, while
  // Ctrl+Alt+E gives WM_KEYDOWN.
  const bool alt = (modifiers_ & KMOD_ALT) != 0;
  const bool ctrl = (modifiers_ & KMOD_CTRL) != 0;
  KeyFlags flags;
  flags.extended = translated.extended;
  flags.altDown = alt;
  // A release always reports the key as previously down, as on Windows; a press does so only when
  // it is an auto-repeat.
  flags.wasDown = !down || key.repeat != 0;
  flags.release = !down;
  const LPARAM lParam = MakeKeyLParam(flags);
  // System keys: anything with Alt (but not with Ctrl, which makes AltGr), F10, and Alt's own release.
  const bool system =
      !ctrl && (alt || translated.virtualKey == VK_F10 || (!down && translated.virtualKey == VK_MENU));
  const WPARAM virtualKey = static_cast<WPARAM>(translated.virtualKey);
  if (down) {
    // The key message goes in ahead of its character, the order in which a Windows message loop
    // sees them.
    Post(out, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, lParam);
    // Text input never carries these control characters; Windows makes them from the key itself.
    if (!alt && !ctrl && IsCharacterKey(translated.virtualKey)) Post(out, WM_CHAR, virtualKey, lParam);
  } else {
    Post(out, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, lParam);
  }
}

void SdlInputAdapter::TranslateText(const char* text, std::deque<Message>* out) {
  // With Alt alone held, Windows sends system characters, which are not part of the message set.
  if ((modifiers_ & KMOD_ALT) != 0 && (modifiers_ & KMOD_CTRL) == 0) return;
  // One text event may hold several characters, and each gets its own message. Decoding and
  // stepping must both read from the same position, so text moves only after the code point is
  // taken.
  while (*text != '\0') {
    const uint32_t codePoint = DecodeUtf8(text);
    text += Utf8StepLength(text);
    // Control characters are dropped here because TranslateKey makes the ones that are wanted. The
    // whole code point travels in one message, not split into UTF-16 surrogates.
    if (codePoint >= 0x20) Post(out, WM_CHAR, codePoint, 0);
  }
}

void SdlInputAdapter::TranslateButton(const SDL_MouseButtonEvent& button, std::deque<Message>* out) {
  ButtonMessages messages;
  if (!LookupButton(button.button, &messages)) return;
  if (sdlPointKnown_) {
    pointerX_ = button.x;
    pointerY_ = button.y;
  }
  const bool down = button.type == SDL_MOUSEBUTTONDOWN;
  // The held flags change before wParam is built, so a press includes its own button and a release
  // no longer does, as on Windows.
  if (down) {
    buttons_ |= messages.mask;
  } else {
    buttons_ &= ~messages.mask;
  }
  UINT message = down ? messages.down : messages.up;
  // SDL keeps counting quick presses, so presses 1, 2, 3 and 4 become down, double-click, down,
  // double-click. A count of 0 is tested separately because it is even too.
  if (down && button.clicks != 0 && button.clicks % 2 == 0) message = messages.doubleClick;
  WPARAM wParam = MouseKeyFlags();
  if (button.button == SDL_BUTTON_X1 || button.button == SDL_BUTTON_X2) {
    wParam = MakeWParam(static_cast<unsigned>(wParam), button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2);
  }
  Post(out, message, wParam, PointerLParam());
}

void SdlInputAdapter::TranslateWindowEvent(const SDL_WindowEvent& window, std::deque<Message>* out) {
  switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(out, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Releases made while another window has the focus may not be heard, so held keys and
      // buttons are forgotten; otherwise Shift or a button could stay set in later messages.
      modifiers_ = 0;
      buttons_ = 0;
      Post(out, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(out, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_ENTER:
      // This event carries no position, so only the flag changes and the first motion brings the
      // move message.
      pointerInside_ = true;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      pointerInside_ = false;
      if (leaveTracked_) PostLeave(out);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      Post(out, WM_DISPLAYCHANGE, 0, 0);
      break;
    default:
      break;
  }
}

// Clearing leavePending_ as well means a leave event that arrives ahead of Tick does not cause a
// second notice.
void SdlInputAdapter::PostLeave(std::deque<Message>* out) {
  Post(out, WM_MOUSELEAVE, 0, 0);
  hoverTracked_ = false;
  leaveTracked_ = false;
  leavePending_ = false;
}

void SdlInputAdapter::Tick(int nowMs, std::deque<Message>* out) {
  // Comes first because it ends the hover request, so no hover notice can follow the leave in the
  // same call.
  if (leavePending_) PostLeave(out);
  if (movePending_) {
    movePending_ = false;
    Post(out, WM_MOUSEMOVE, MouseKeyFlags(), PointerLParam());
  }
  // Motion restarts the rest: with a request at 1000 ms and a move at 1200, the notice goes out at
  // the first Tick from 1600 on.
  if (hoverTracked_ && pointerInside_ && TimeDiff(nowMs, hoverStartMs_) >= kHoverTimeMs) {
    hoverTracked_ = false;
    Post(out, WM_MOUSEHOVER, MouseKeyFlags(), PointerLParam());
  }
  for (auto& [id, timer] : timers_) {
    const int late = TimeDiff(nowMs, timer.dueMs);
    if (late < 0) continue;
    // Periods missed while nobody looked fire once, as Windows timers do.
    const int periods = late / static_cast<int>(timer.intervalMs) + 1;
    // Moving on by whole periods keeps the timer's rhythm. With an interval of 50, due at 1000 and
    // seen at 1130, it is 130 late: 130 / 50 + 1 = 3 periods, one message, and the next is due at
    // 1150.
    timer.dueMs = TimeAdd(timer.dueMs, periods * static_cast<int>(timer.intervalMs));
    Post(out, WM_TIMER, id, 0);
  }
}

void SdlInputAdapter::SetTimer(UINT id, UINT intervalMs, int nowMs) {
  // The minimum also keeps an interval of 0 from becoming a division by zero in Tick. Setting an
  // id that is already running replaces its interval and starts it again from now.
  const UINT interval = std::max(intervalMs, kMinimumTimerMs);
  timers_[id] = Timer{interval, TimeAdd(nowMs, static_cast<int>(interval))};
}

void SdlInputAdapter::TrackMouse(bool hover, bool leave, int nowMs) {
  if (hover) {
    hoverTracked_ = true;
    hoverStartMs_ = nowMs;
  }
  if (leave) {
    leaveTracked_ = true;
    // A pointer already outside will cause no leave event, and there is no queue to write to here,
    // so the notice is left for the next Tick.
    if (!pointerInside_) leavePending_ = true;
  }
}

}  // namespace TS50::winfw
