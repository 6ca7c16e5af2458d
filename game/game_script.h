// The Lua state all game code runs on: the window manager's window script.
#pragma once

#include "core/base/string.h"

namespace TS50 {

class TWindowScript;

// Null without a window manager or before it has a script.
TWindowScript* GetGameScript();

}  // namespace TS50
