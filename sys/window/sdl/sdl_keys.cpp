/*
 * Maps a key to its Windows code without keeping any state, trying sources in a fixed order.
 * Function keys, the keypad and keys with a set meaning are decided by scancode first, so the
 * keyboard layout cannot change them. What remains is looked up by the character the layout gives
 * it, and last by its position. A key that no step knows ends as virtual key 0, on which
 * SdlInputAdapter::TranslateKey sends nothing.
 */
#include "sys/window/sdl/sdl_keys.h"

#include "sys/window/virtual_keys.h"

namespace TS50::winfw {
namespace {

// The OEM virtual key of a US-layout punctuation character, 0 for any other.
int PunctuationKey(SDL_Keycode keycode) {
  // SDL's keycode is the character the key gives without modifiers, so Shift with ';' is still
  // looked up as ';' and not as ':'.
  switch (keycode) {
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    default: return 0;
  }
}

// The virtual key of a key by its position on a US keyboard, for layout characters outside ASCII.
int PositionKey(SDL_Scancode scancode) {
  // SDL numbers A to Z and 1 to 9 in unbroken runs, and the Windows codes of letters and digits
  // are their ASCII characters, so an offset is enough: the scancode of C is A + 2 and gives 'C'.
  // SDL puts 0 after 9, hence its own case below.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    // The extra key beside left Shift on ISO keyboards. On a German layout its character is '<',
    // which PunctuationKey does not list, so it arrives here.
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
  }
}

TranslatedKey Plain(int virtualKey) { return TranslatedKey{virtualKey, false}; }
TranslatedKey Extended(int virtualKey) { return TranslatedKey{virtualKey, true}; }

// Keypad digits and point: numbers with Num Lock, else the navigation keys they are marked with.
TranslatedKey KeypadKey(SDL_Scancode scancode, bool numLock) {
  // Indexed by the digit on the key, from 0 (Insert) to 9 (Page Up). The 5 has no navigation key
  // marked on it and gives VK_CLEAR.
  static constexpr int kNavigation[10] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                          VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
  if (scancode == SDL_SCANCODE_KP_PERIOD) return Plain(numLock ? VK_DECIMAL : VK_DELETE);
  // SDL orders the keypad digits 1 to 9 and then 0, so 0 cannot use the offset. Keypad 7 gives 1 +
  // 6 = 7: VK_NUMPAD7 with Num Lock, VK_HOME without.
  const int digit = scancode == SDL_SCANCODE_KP_0 ? 0 : 1 + (scancode - SDL_SCANCODE_KP_1);
  return Plain(numLock ? VK_NUMPAD0 + digit : kNavigation[digit]);
}

}  // namespace

TranslatedKey TranslateSdlKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
  // F1 to F24 are one run in Windows but two separate runs in SDL, so each half needs its own
  // base.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return Plain(VK_F1 + (scancode - SDL_SCANCODE_F1));
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return Plain(VK_F13 + (scancode - SDL_SCANCODE_F13));
  }
  if ((scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) || scancode == SDL_SCANCODE_KP_PERIOD) {
    return KeypadKey(scancode, (modifiers & KMOD_NUM) != 0);
  }
  switch (scancode) {
    case SDL_SCANCODE_RETURN: return Plain(VK_RETURN);
    case SDL_SCANCODE_KP_ENTER: return Extended(VK_RETURN);
    case SDL_SCANCODE_ESCAPE: return Plain(VK_ESCAPE);
    case SDL_SCANCODE_BACKSPACE: return Plain(VK_BACK);
    case SDL_SCANCODE_TAB: return Plain(VK_TAB);
    case SDL_SCANCODE_SPACE: return Plain(VK_SPACE);
    // Neither Shift is extended: Windows tells right Shift from left by its scan code, not by the
    // extended flag.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return Plain(VK_SHIFT);
    case SDL_SCANCODE_LCTRL: return Plain(VK_CONTROL);
    case SDL_SCANCODE_RCTRL: return Extended(VK_CONTROL);
    case SDL_SCANCODE_LALT: return Plain(VK_MENU);
    case SDL_SCANCODE_RALT: return Extended(VK_MENU);
    case SDL_SCANCODE_LGUI: return Extended(VK_LWIN);
    case SDL_SCANCODE_RGUI: return Extended(VK_RWIN);
    case SDL_SCANCODE_APPLICATION: return Extended(VK_APPS);
    // The keypad without Num Lock gives these same virtual keys, so the extended flag is what
    // tells the two blocks apart.
    case SDL_SCANCODE_UP: return Extended(VK_UP);
    case SDL_SCANCODE_DOWN: return Extended(VK_DOWN);
    case SDL_SCANCODE_LEFT: return Extended(VK_LEFT);
    case SDL_SCANCODE_RIGHT: return Extended(VK_RIGHT);
    case SDL_SCANCODE_INSERT: return Extended(VK_INSERT);
    case SDL_SCANCODE_DELETE: return Extended(VK_DELETE);
    case SDL_SCANCODE_HOME: return Extended(VK_HOME);
    case SDL_SCANCODE_END: return Extended(VK_END);
    case SDL_SCANCODE_PAGEUP: return Extended(VK_PRIOR);
    case SDL_SCANCODE_PAGEDOWN: return Extended(VK_NEXT);
    case SDL_SCANCODE_PRINTSCREEN: return Extended(VK_SNAPSHOT);
    case SDL_SCANCODE_PAUSE: return Plain(VK_PAUSE);
    case SDL_SCANCODE_CAPSLOCK: return Plain(VK_CAPITAL);
    // Windows marks Num Lock as extended but not Pause, so the two cases differ on purpose.
    case SDL_SCANCODE_NUMLOCKCLEAR: return Extended(VK_NUMLOCK);
    case SDL_SCANCODE_SCROLLLOCK: return Plain(VK_SCROLL);
    case SDL_SCANCODE_KP_DIVIDE: return Extended(VK_DIVIDE);
    case SDL_SCANCODE_KP_MULTIPLY: return Plain(VK_MULTIPLY);
    case SDL_SCANCODE_KP_MINUS: return Plain(VK_SUBTRACT);
    case SDL_SCANCODE_KP_PLUS: return Plain(VK_ADD);
    default: break;
  }
  // Follows the layout: on a French keyboard the key in the US Q position has keycode 'a' and
  // gives 'A'. Windows letter codes are the capitals, whatever Shift does.
  if (keycode >= 'a' && keycode <= 'z') return Plain(static_cast<int>(keycode - 'a' + 'A'));
  if (keycode >= '0' && keycode <= '9') return Plain(static_cast<int>(keycode));
  if (const int punctuation = PunctuationKey(keycode); punctuation != 0) return Plain(punctuation);
  // On a Russian layout the key in the US Q position has a Cyrillic keycode that no test above
  // matches, and its position gives 'Q'.
  return Plain(PositionKey(scancode));
}

}  // namespace TS50::winfw
