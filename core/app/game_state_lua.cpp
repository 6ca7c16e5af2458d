/*
 * Gives Lua scripts access to the game-state store through functions that ask TGameState::Get on
 * each call, so none of them keeps a pointer that DeleteInstance would invalidate.
 */
#include "core/app/game_state.h"
#include "core/app/lua_binding.h"

namespace TS50 {
namespace {

TString LuaGetState(TString key) {
  TGameState* store = TGameState::Get();
  return store != nullptr ? store->GetState(key) : TString();
}

void LuaSetState(TString key, TString value) {
  // Counting keys work from Lua too: "++wins" turns a reported 2 into 3.
  if (TGameState* store = TGameState::Get()) store->SetState(key, value);
}

bool LuaQueryMuteGame() {
  TGameState* store = TGameState::Get();
  return store != nullptr && store->QueryMuteGame();
}

bool LuaQueryRestartMode() {
  TGameState* store = TGameState::Get();
  return store != nullptr && store->QueryRestartMode();
}

bool LuaQueryJumpToMenu() {
  TGameState* store = TGameState::Get();
  return store != nullptr && store->QueryJumpToMenu();
}

}  // namespace

// TGameState::Get calls this after storing its new instance, so a lookup from here would not
// create a second one.
void RegisterGameStateLua(lua_State* L) {
  LuaRegisterFunction(L, "GetState", &LuaGetState);
  LuaRegisterFunction(L, "_SetState", &LuaSetState);
  LuaRegisterFunction(L, "QueryMuteGame", &LuaQueryMuteGame);
  LuaRegisterFunction(L, "QueryRestartMode", &LuaQueryRestartMode);
  LuaRegisterFunction(L, "QueryJumpToMenu", &LuaQueryJumpToMenu);
}

}  // namespace TS50
