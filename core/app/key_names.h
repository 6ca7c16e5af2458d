#pragma once

#include "core/base/string.h"

namespace TS50 {

// The name of an SDK key code (core/base/system_event.h): "Enter", "Escape", "Tab", "Backspace", the
// arrows "Up" "Down" "Left" "Right", "Paste", "PageUp", "PageDown", "ShiftKey", "ControlKey", "AltKey",
// "Delete", "F1" to "F12"; any other code is the one character with that code point.
TString KeyCodeToName(int keyCode);

}  // namespace TS50
