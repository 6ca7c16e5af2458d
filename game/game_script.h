// The Lua state all game code runs on: the window manager's window script.
#pragma once

#include "core/base/string.h"

namespace TS50 {

class TWindowScript;

// Null without a window manager or before it has a script.
TWindowScript* GetGameScript();

// The text with the place of the game's Lua code running now before it ("scripts/rooms.lua:12: text"),
// for a log line about what that code asked for; the text alone when no Lua code is running.
TString WithGameScriptPlace(const TString& text);

}  // namespace TS50
