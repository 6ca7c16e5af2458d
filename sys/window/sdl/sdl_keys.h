// SDL2 keys as Windows virtual keys: the code and whether Windows marks the key as extended (the arrows
// and the navigation block, right Ctrl and Alt, keypad Enter and '/', the Windows keys).
#pragma once

#include <SDL2/SDL_keyboard.h>

namespace TS50::winfw {

struct TranslatedKey {
  int virtualKey = 0;  // 0: the key has no virtual key and gives no message
  bool extended = false;
};

// Letters, digits and punctuation follow the keyboard layout (the key's keycode); a layout character
// outside ASCII falls back to the key's position. The keypad's digits and point depend on Num Lock (in
// `modifiers`), as on Windows: with it off they are the navigation keys, not extended.
TranslatedKey TranslateSdlKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

}  // namespace TS50::winfw
