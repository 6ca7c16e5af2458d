// The game's side of the SDK: its start-up settings and the five callbacks through which the SDK drives
// it. Start-up builds the game in a fixed order around its two scripts: "scripts/globals.lua" first,
// before the game's window types and script functions exist, and "scripts/mainloop.lua" last, when
// everything does. Shut-down takes the game's tasks and Lua handles away again, so that the SDK can
// close the Lua state.
#pragma once

#include "core/base/system_event.h"

namespace TS50 {

// Writes the game's identity (publisher, game name, version, vsync, preferences key, metrics handle) before
// the SDK starts, each where the settings read so far (settings.xml) give none.
void GameSetupSettings();

// Builds the game (window title, user options and display mode, scripts, window types, Lua functions,
// tasks). A script that is missing or fails is logged and start-up goes on: always true.
bool qmInit(const char* commandLine);
// Deactivation, the quit request and the console key become Lua messages, mouse moves reach the
// application object and a display toggle the stored full-screen option; then the window manager routes
// every event. Always true, so the scripts decide when to quit.
bool GameHandleEvent(const TSystemEvent* event);
void GameDraw();
void GameUpdate(float elapsedSeconds);
// Deletes the game's tasks, lets its Lua handles go and deletes the user options.
void GameShutdown();

}  // namespace TS50
