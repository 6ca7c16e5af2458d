/*
 * Checks how an SDL scancode, keycode and modifier mask become a Windows virtual key with its
 * extended flag, one table row at a time. The keycode decides for letters, so the user's layout
 * counts, while a character outside ASCII falls back to the key's position. Num Lock chooses
 * between the keypad's digits and its navigation keys.
 */
#include "sys/window/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include "sys/window/virtual_keys.h"

namespace TS50::winfw {
namespace {

// The extended flag tells apart keys that share a virtual key, such as Enter and keypad Enter,
// both VK_RETURN. A virtualKey of 0 means that the key has no translation.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  Uint16 modifiers;
  int virtualKey;
  bool extended;
};

TEST(SdlKeys, TranslateToVirtualKeys) {
  // Without Num Lock, keypad 3 gives VK_NEXT with the flag clear, while the separate Page Down key
  // gives VK_NEXT with it set; changing either row would lose that difference. Right Ctrl and
  // right Alt are extended but right Shift is not, so the flag cannot be set for right-hand
  // modifiers as a group.
  const KeyCase cases[] = {
      {"letter", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 'A', false},
      {"letter on another layout", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 'A', false},
      {"digit", SDL_SCANCODE_7, SDLK_7, KMOD_NONE, '7', false},
      {"non-ASCII layout character falls back to position", SDL_SCANCODE_LEFTBRACKET, 0xFC, KMOD_NONE, VK_OEM_4,
       false},
      {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NONE, VK_OEM_3, false},
      {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, VK_OEM_MINUS, false},
      {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, VK_RETURN, false},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, VK_RETURN, true},
      {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, VK_DIVIDE, true},
      {"keypad multiply", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NONE, VK_MULTIPLY, false},
      {"arrow", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, VK_UP, true},
      {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, VK_INSERT, true},
      {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, VK_DELETE, true},
      {"home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, VK_HOME, true},
      {"end", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, VK_END, true},
      {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, VK_PRIOR, true},
      {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, VK_NEXT, true},
      {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, VK_CONTROL, false},
      {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, VK_CONTROL, true},
      {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, VK_MENU, false},
      {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE, VK_MENU, true},
      {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_NONE, VK_SHIFT, false},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, VK_F1, false},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, VK_F12, false},
      {"F13", SDL_SCANCODE_F13, SDLK_F13, KMOD_NONE, VK_F13, false},
      {"keypad 3 with num lock", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NUM, VK_NUMPAD0 + 3, false},
      {"keypad 0 with num lock", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, VK_NUMPAD0, false},
      {"keypad 3 without num lock", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, VK_NEXT, false},
      {"keypad 0 without num lock", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, VK_INSERT, false},
      {"keypad point with num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, VK_DECIMAL, false},
      {"keypad point without num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, VK_DELETE, false},
      {"unknown key", SDL_SCANCODE_MUTE, SDLK_MUTE, KMOD_NONE, 0, false},
  };
  for (const KeyCase& c : cases) {
    const TranslatedKey key = TranslateSdlKey(c.scancode, c.keycode, c.modifiers);
    // EXPECT does not stop the loop, so one run reports each wrong row by its name.
    EXPECT_EQ(key.virtualKey, c.virtualKey) << c.name;
    EXPECT_EQ(key.extended, c.extended) << c.name;
  }
}

}  // namespace
}  // namespace TS50::winfw
