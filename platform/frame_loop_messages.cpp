// The platform's window procedure: window messages to events.
#include "core/app/game_state.h"
#include "core/render/renderer.h"
#include "platform/platform.h"
#include "sys/window/virtual_keys.h"

namespace TS50 {

using winfw::HighWord;
using winfw::LowWord;
using winfw::LPARAM;
using winfw::LRESULT;
using winfw::Message;
using winfw::WPARAM;

namespace {

constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kLowSurrogateLast = 0xDFFF;

int MouseModifiers(WPARAM wParam) {
  int modifiers = 0;
  if ((wParam & winfw::MK_SHIFT) != 0) modifiers |= kModifierShift;
  if ((wParam & winfw::MK_CONTROL) != 0) modifiers |= kModifierCtrl;
  return modifiers;
}

bool HasAltBit(LPARAM lParam) { return (lParam & winfw::kKeyAltDownBit) != 0; }

int ExtendedModifier(LPARAM lParam) { return (lParam & winfw::kKeyExtendedBit) != 0 ? kModifierExtended : 0; }

// A character whose key was already down: the keyboard's repeat.
int RepeatModifier(LPARAM lParam) { return (lParam & winfw::kKeyPreviousStateBit) != 0 ? kModifierRepeat : 0; }

}  // namespace

LRESULT MsgProc(const Message& message, bool* handled, void* context) {
  return static_cast<TWinPlatform*>(context)->HandleWindowMessage(message, handled);
}

LRESULT TWinPlatform::HandleWindowMessage(const Message& message, bool* handled) {
  *handled = false;
  if (links_.shell == nullptr) return 0;
  const WPARAM wParam = message.wParam;
  const LPARAM lParam = message.lParam;
  const int virtualKey = static_cast<int>(wParam);
  const int keyModifiers = CurrentKeyModifiers() | ExtendedModifier(lParam);

  switch (message.message) {
    case winfw::WM_ACTIVATE:
      SetActive(wParam == winfw::WA_ACTIVE || wParam == winfw::WA_CLICKACTIVE);
      return 0;
    case winfw::WM_CLOSE:
      // The run's quit is posted: it is ending already, and the game's scripts (which may not be there, after
      // a start that failed) are asked nothing more.
      if (framework_.IsQuitPosted()) {
        *handled = true;
        return 0;
      }
      if (links_.sound != nullptr) links_.sound->CloseAllSoundObjects();
      if (links_.windowSystem != nullptr) links_.windowSystem->StopMovieIfPlaying();
      PostEvent(kEventQuit, 0, -1, kCurrentCursorPosition, true);
      *handled = true;
      return 0;
    case winfw::WM_SETCURSOR:
      if (LowWord(static_cast<std::uintptr_t>(lParam)) != winfw::HTCLIENT) return 0;
      if (video::IDirect3DDevice9* device = framework_.GetD3D9Device()) device->ShowCursor(cursorShown_ ? 1 : 0);
      *handled = true;
      return 1;
    case winfw::WM_DISPLAYCHANGE:
      if (framework_.IsWindowed() && !links_.shell->IsWindowedAllowed()) links_.shell->SetFullscreen(true);
      return 0;
    case winfw::WM_CHAR:
      HandleCharacter(wParam, keyModifiers | RepeatModifier(lParam));
      return 0;
    case winfw::WM_SYSKEYDOWN:
      if (HasAltBit(lParam)) {
        HandleSystemKeyDown(virtualKey, keyModifiers | kModifierAlt);
        return 0;
      }
      [[fallthrough]];
    case winfw::WM_KEYDOWN:
      // Insert alone and Ctrl+Insert are dropped; Shift+Insert pastes.
      if (virtualKey == winfw::VK_INSERT && (keyModifiers & (kModifierShift | kModifierCtrl)) != kModifierShift) {
        return 0;
      }
      PostKeyEvent(virtualKey, true, keyModifiers, false);
      return 0;
    case winfw::WM_SYSKEYUP:
      if (HasAltBit(lParam)) {
        if (virtualKey != winfw::VK_RETURN && virtualKey != winfw::VK_F1) {
          PostKeyEvent(virtualKey, false, keyModifiers | kModifierAlt, false);
        }
        return 0;
      }
      [[fallthrough]];
    case winfw::WM_KEYUP:
      PostKeyEvent(virtualKey, false, keyModifiers, false);
      return 0;
    case winfw::WM_MOUSEMOVE:
      PostEvent(kEventMouseMove, 0, MouseModifiers(wParam), kCurrentCursorPosition, false);
      RequestMouseTracking();
      return 0;
    case winfw::WM_LBUTTONDOWN:
    case winfw::WM_LBUTTONDBLCLK:
    case winfw::WM_LBUTTONUP:
    case winfw::WM_RBUTTONDOWN:
    case winfw::WM_RBUTTONDBLCLK:
    case winfw::WM_RBUTTONUP:
    case winfw::WM_MBUTTONDOWN:
    case winfw::WM_MBUTTONUP:
    case winfw::WM_MOUSEWHEEL:
    case winfw::WM_XBUTTONDOWN:
      HandleButton(message.message, wParam);
      return 0;
    case winfw::WM_MOUSEHOVER:
      hoverTracking_ = framework_.TrackMouseEvent(true, false);
      PostEvent(kEventMouseHover, 0, -1, kCurrentCursorPosition, false);
      return 0;
    case winfw::WM_MOUSELEAVE:
      PostEvent(kEventMouseLeave, 0, MouseModifiers(wParam), kCurrentCursorPosition, false);
      hoverTracking_ = false;
      leaveTracking_ = false;
      return 0;
    case winfw::WM_USER:
      if (TGameState* gameState = TGameState::Get()) {
        gameState->SetStateInt("windowmessage", static_cast<int>(wParam));
      }
      *handled = true;
      return 0;
    case winfw::WM_USER + 2:
    case winfw::WM_USER + 100:
      *handled = true;
      return 0;
    default:
      return 0;
  }
}

// Characters beyond the Basic Multilingual Plane may come as a surrogate pair; the pair becomes one
// event with the whole code point, and a low half without its high half is dropped.
void TWinPlatform::HandleCharacter(WPARAM wParam, int modifiers) {
  uint32_t code = static_cast<uint32_t>(wParam);
  if (code >= kHighSurrogateFirst && code < kLowSurrogateFirst) {
    pendingHighSurrogate_ = code;
    return;
  }
  if (code >= kLowSurrogateFirst && code <= kLowSurrogateLast) {
    if (pendingHighSurrogate_ == 0) return;
    code = (pendingHighSurrogate_ - kHighSurrogateFirst) * 1024 + (code - kLowSurrogateFirst) + 0x10000;
    pendingHighSurrogate_ = 0;
  }
  PostEvent(kEventChar, static_cast<int>(code), modifiers, kCurrentCursorPosition, false);
}

// Alt with a key: Alt+Enter switches between window and full screen, Alt+F1 the renderer's statistics.
void TWinPlatform::HandleSystemKeyDown(int virtualKey, int modifiers) {
  if (virtualKey == winfw::VK_RETURN) {
    // A game hosted in a page keeps its display unless the portal player runs it.
    if (hosted_ && !IsPortalPlayerMode()) return;
    links_.shell->SetFullscreen(!IsFullscreen());
    PostEvent(kEventFullscreenToggled, IsFullscreen() ? 1 : 0, -1, kCurrentCursorPosition, true);
    return;
  }
  if (virtualKey == winfw::VK_F1) {
    if (TRenderer* renderer = TRenderer::FindInstance()) renderer->ToggleDebugInfo();
    return;
  }
  PostKeyEvent(virtualKey, true, modifiers, false);
}

void TWinPlatform::CaptureMouse() {
  if (hostWindow_ != nullptr) framework_.SetFocus();
  framework_.SetCapture();
}

void TWinPlatform::RequestMouseTracking() {
  if (!hoverTracking_) hoverTracking_ = framework_.TrackMouseEvent(true, false);
  if (!leaveTracking_) leaveTracking_ = framework_.TrackMouseEvent(false, true);
}

void TWinPlatform::HandleButton(winfw::UINT message, WPARAM wParam) {
  if (links_.windowSystem != nullptr && links_.windowSystem->IsInputBlocked()) return;
  const int modifiers = MouseModifiers(wParam);
  int type = kEventOtherButton;
  int code = 0;
  switch (message) {
    case winfw::WM_LBUTTONDOWN:
    case winfw::WM_LBUTTONDBLCLK:
      CaptureMouse();
      type = kEventLeftButtonDown;
      break;
    case winfw::WM_LBUTTONUP:
      framework_.ReleaseCapture();
      type = kEventLeftButtonUp;
      break;
    case winfw::WM_RBUTTONDOWN:
    case winfw::WM_RBUTTONDBLCLK:
      CaptureMouse();
      code = kRightButtonDown;
      break;
    case winfw::WM_RBUTTONUP:
      framework_.ReleaseCapture();
      code = kRightButtonUp;
      break;
    case winfw::WM_MBUTTONDOWN:
      CaptureMouse();
      code = kMiddleButtonDown;
      break;
    case winfw::WM_MBUTTONUP:
      framework_.ReleaseCapture();
      code = kMiddleButtonUp;
      break;
    case winfw::WM_MOUSEWHEEL:
      code = winfw::GetWheelDelta(wParam) > 0 ? kWheelForward : kWheelBackward;
      break;
    case winfw::WM_XBUTTONDOWN:
      // The button that went down is in the high word; the low word tells which are held, so with the
      // first button held it would name the first for a press of the second.
      CaptureMouse();
      if (HighWord(wParam) == winfw::XBUTTON1) {
        code = kX1ButtonDown;
      } else if (HighWord(wParam) == winfw::XBUTTON2) {
        code = kX2ButtonDown;
      } else {
        return;
      }
      PostEvent(type, code, -1, kCurrentCursorPosition, false);
      return;
    default:
      return;
  }
  PostEvent(type, code, modifiers, kCurrentCursorPosition, false);
}

}  // namespace TS50
