// The game's side of the SDK: its start-up settings and the five callbacks through which the SDK drives
// it. This is the minimal game: it sets the display mode, runs "scripts/globals.lua" and
// "scripts/mainloop.lua" and lets the window manager update and draw.
#pragma once

#include "core/base/system_event.h"

namespace TS50 {

// Writes the game's own settings before the SDK starts.
void GameSetupSettings();

// Sets the window title; makes the user options, whose stored display options set the 1024 x 768 display
// mode; binds the game's Lua functions and window types; runs the two scripts (logging a missing one).
// Always true.
bool qmInit(const char* commandLine);
// Deactivation, the quit request and the console key become Lua messages; then the window manager
// routes every event. The display-toggled event stores the new full-screen state first. Always true, so the
// scripts decide when to quit.
bool GameHandleEvent(const TSystemEvent* event);
void GameDraw();
void GameUpdate(float elapsedSeconds);
// Releases the cursor's animation and deletes the user options.
void GameShutdown();

}  // namespace TS50
