// Windows virtual keys to SDK key codes.
#include "core/base/system_event.h"
#include "platform/platform.h"
#include "sys/window/virtual_keys.h"

namespace TS50 {

// Turns a Windows key into one SDK code, by ranges first and then a table; Shift is not consulted,
// so '/' stays '/' even when Shift is held.
int VirtualKeyToKeyCode(int virtualKey) {
  using namespace winfw;
  // Keypad 7 (0x67) becomes '0' + 7, the same '7' the top row gives.
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return '0' + (virtualKey - VK_NUMPAD0);
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return kF1 + (virtualKey - VK_F1);
  // Without this, F13 (0x7C) would reach the default and come out as '|'.
  if (virtualKey >= VK_F13 && virtualKey <= VK_F24) return 0;
  switch (virtualKey) {
    case VK_SHIFT: return kShiftKey;
    case VK_CONTROL: return kControlKey;
    case VK_MENU: return kAltKey;
    case VK_PRIOR: return kPageUp;
    case VK_NEXT: return kPageDown;
    case VK_LEFT: return kLeft;
    case VK_UP: return kUp;
    case VK_RIGHT: return kRight;
    case VK_DOWN: return kDown;
    // Without Alt, the window procedure drops an Insert press unless Shift is held and Ctrl is
    // not, so the key can mean paste.
    case VK_INSERT: return kPaste;
    case VK_DELETE: return kDelete;
    case VK_MULTIPLY: return '*';
    case VK_ADD:
    case VK_OEM_PLUS: return '+';
    case VK_SEPARATOR: return '\n';
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return '.';
    case VK_DIVIDE:
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return virtualKey;  // letters and digits are their upper-case characters
  }
}

}  // namespace TS50
