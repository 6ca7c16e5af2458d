// The game's own Lua set-up of the window script's state.
#pragma once

struct lua_State;

namespace TS50 {

// The "math" and "string" libraries, which the game's scripts use from the main script on.
void OpenGameLuaLibraries(lua_State* L);
// The game's global script functions: "QuitGame"(reason) logs "QuitGame: " and the reason and ends the
// frame loop (once a run: later calls do nothing); then those of global_functions.h.
void RegisterGameFunctions(lua_State* L);

}  // namespace TS50
