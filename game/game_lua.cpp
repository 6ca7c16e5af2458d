#include "game/game_lua.h"

#include <lua.hpp>

#include <utility>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/base/log.h"
#include "game/global_functions.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

// A run quits once: a close request the scripts hear twice (the window's and a signal's) says so once.
bool gQuitAsked = false;

void QuitGame(TString reason) {
  if (std::exchange(gQuitAsked, true)) return;
  DebugLog(TString::Format("QuitGame: %s", reason));
  if (TAppShell* shell = TAppShell::Get()) shell->PostQuit(0);
}

}  // namespace

void OpenGameLuaLibraries(lua_State* L) {
  LuaOpenLibrary(L, &luaopen_math, LUA_MATHLIBNAME);
  LuaOpenLibrary(L, &luaopen_string, LUA_STRLIBNAME);
}

void RegisterGameFunctions(lua_State* L) {
  gQuitAsked = false;
  LuaRegisterFunction(L, "QuitGame", &QuitGame);
  BindGlobalFunctions(L);
}

}  // namespace TS50
