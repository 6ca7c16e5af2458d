// The Lua glue of the player-choice screen: its three functions, on the screen made last.
#include "core/app/lua_binding.h"
#include "game/choose_player.h"

namespace TS50 {
namespace {

constexpr char kSetChoices[] = "SetPlayerChoices";
constexpr char kSelectedUser[] = "GetCurrentSelectedUser";
constexpr char kSelectedName[] = "GetSelectedPlayerName";

// What the globals become once their screen is gone.
void IgnoreCall() {}
int NoUser() { return 0; }
TString NoName() { return TString(); }

}  // namespace

void BindChoosePlayerLua(lua_State* L, TChoosePlayer* window) {
  LuaRegisterMember(L, kSetChoices, window, &TChoosePlayer::SetPlayerChoices);
  LuaRegisterMember(L, kSelectedUser, window, &TChoosePlayer::GetCurrentSelectedUser);
  LuaRegisterMember(L, kSelectedName, window, &TChoosePlayer::GetSelectedPlayerName);
}

void UnbindChoosePlayerLua(lua_State* L, const TChoosePlayer* window) {
  // A later screen may have bound them to itself: those stay.
  if (LuaGlobalIsBoundTo(L, kSetChoices, window, &TChoosePlayer::SetPlayerChoices))
    LuaRegisterFunction(L, kSetChoices, &IgnoreCall);
  if (LuaGlobalIsBoundTo(L, kSelectedUser, window, &TChoosePlayer::GetCurrentSelectedUser))
    LuaRegisterFunction(L, kSelectedUser, &NoUser);
  if (LuaGlobalIsBoundTo(L, kSelectedName, window, &TChoosePlayer::GetSelectedPlayerName))
    LuaRegisterFunction(L, kSelectedName, &NoName);
}

}  // namespace TS50
