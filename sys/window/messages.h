// The neutral window-message set: the Windows messages the frame loop handles, with their numbers and
// parameter layouts, so that the platform's window procedure reads the same here as a Windows one. The
// back ends (SDL2, headless) produce these; tests inject them directly.
//
// Non-client messages (hit tests, background erasing, the system menu) are not part of the set: no window
// here has a non-client area or a system menu that the game could reach.
#pragma once

#include <cstdint>

#include "sys/video/d3d_types.h"

namespace TS50::winfw {

using video::HWND;
using video::UINT;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct Message {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Message numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE: the low word of wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_SETCURSOR: the hit code in the low word of lParam.
constexpr LPARAM HTCLIENT = 1;

// Mouse messages: button and modifier state in the low word of wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
// WM_XBUTTONDOWN/UP: which button changed, in the high word of wParam.
constexpr WPARAM XBUTTON1 = 0x0001;
constexpr WPARAM XBUTTON2 = 0x0002;
// WM_MOUSEWHEEL: one notch, signed in the high word of wParam (positive: away from the user).
constexpr int WHEEL_DELTA = 120;

// Key messages: the bits of lParam.
constexpr LPARAM kKeyExtendedBit = LPARAM{1} << 24;
constexpr LPARAM kKeyAltDownBit = LPARAM{1} << 29;
constexpr LPARAM kKeyPreviousStateBit = LPARAM{1} << 30;
constexpr LPARAM kKeyTransitionBit = LPARAM{1} << 31;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>((static_cast<unsigned>(low) & 0xFFFFu) |
                                                        ((static_cast<unsigned>(high) & 0xFFFFu) << 16)));
}
constexpr unsigned LowWord(std::uintptr_t value) { return static_cast<unsigned>(value & 0xFFFFu); }
constexpr unsigned HighWord(std::uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFFu); }
// The signed coordinates of a mouse message's lParam.
constexpr int GetXLParam(LPARAM lParam) {
  return static_cast<std::int16_t>(LowWord(static_cast<std::uintptr_t>(lParam)));
}
constexpr int GetYLParam(LPARAM lParam) {
  return static_cast<std::int16_t>(HighWord(static_cast<std::uintptr_t>(lParam)));
}
constexpr int GetWheelDelta(WPARAM wParam) { return static_cast<std::int16_t>(HighWord(wParam)); }

// The lParam of a key message: repeat count 1, the scan code, and the flags.
struct KeyFlags {
  unsigned scanCode = 0;
  bool extended = false;
  bool altDown = false;
  bool wasDown = false;  // the key was down before this message (auto-repeat, and every release)
  bool release = false;
};
constexpr LPARAM MakeKeyLParam(const KeyFlags& flags) {
  LPARAM value = 1 | static_cast<LPARAM>((flags.scanCode & 0xFFu) << 16);
  if (flags.extended) value |= kKeyExtendedBit;
  if (flags.altDown) value |= kKeyAltDownBit;
  if (flags.wasDown) value |= kKeyPreviousStateBit;
  if (flags.release) value |= kKeyTransitionBit;
  return value;
}

}  // namespace TS50::winfw
