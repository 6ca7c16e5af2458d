// The SDK's input events: what the window messages become (the platform's frame loop) and what the game's
// event callback receives.
#pragma once

#include <memory>

namespace TS50 {

enum TSystemEventType : int {
  kEventQuit = 0,  // a close request; the window stays open and the game decides
  kEventLeftButtonDown = 1,
  kEventOtherButton = 2,  // code: a TOtherButtonCode
  kEventLeftButtonUp = 3,
  kEventMouseMove = 4,
  kEventMouseLeave = 5,
  kEventMouseHover = 6,
  kEventKeyDown = 7,  // code: an SDK key code
  kEventKeyUp = 8,
  kEventChar = 9,  // code: a Unicode code point
  kEventActivate = 12,           // code: 1 active, 0 inactive
  kEventFullscreenToggled = 13,  // code: 1 full screen now, 0 windowed
};

enum TOtherButtonCode : int {
  kRightButtonUp = 0,
  kRightButtonDown = 1,
  kMiddleButtonUp = 2,
  kMiddleButtonDown = 3,
  kX1ButtonDown = 4,
  kX2ButtonDown = 5,
  kWheelForward = 6,
  kWheelBackward = 7,
};

enum TEventModifier : int {
  kModifierShift = 1,
  kModifierCtrl = 2,
  kModifierAlt = 4,
  kModifierExtended = 8,
  // On a character: the keyboard repeats it while its key is held.
  kModifierRepeat = 16,
};

// SDK key codes: printable keys are their character; the special keys are these.
enum TKeyCode : int {
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kEscape = 27,
  kUp = -128,
  kDown = -127,
  kLeft = -126,
  kRight = -125,
  kPaste = -124,  // the Insert key
  kPageUp = -123,
  kPageDown = -122,
  kShiftKey = -121,
  kControlKey = -120,
  kAltKey = -119,
  kF1 = -100,  // to kF12 = -89
  kF12 = -89,
  kDelete = -1,
};

struct TSystemEvent {
  int type = kEventQuit;
  int code = 0;
  int x = 0;  // the cursor in the game's coordinates
  int y = 0;
  int modifiers = 0;  // TEventModifier bits
  std::shared_ptr<void> payload;  // empty in every event the SDK makes
};

}  // namespace TS50
