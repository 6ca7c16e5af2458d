/*
 * Feeds the profile list to the scripts and reads their choice back from the toggle buttons. The
 * list goes out once the child windows exist, and again whenever a script asks for it. A button's
 * number is the user's index, which links the selection to a name.
 */
#include "game/choose_player.h"

#include "core/app/lua_stack.h"
#include "core/app/prefs_db.h"
#include "core/window/button.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/user_options.h"

namespace TS50 {

TChoosePlayer::TChoosePlayer() {
  if (lua_State* L = GetGameLuaState()) BindChoosePlayerLua(L, this);
}

TChoosePlayer::~TChoosePlayer() {
  if (lua_State* L = GetGameLuaState()) UnbindChoosePlayerLua(L, this);
}

void TChoosePlayer::PostChildrenInit(TWindowStyle& style) {
  TWindow::PostChildrenInit(style);
  SetPlayerChoices();
}

void TChoosePlayer::SetPlayerChoices() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  UserOptions* options = UserOptions::GetInstance();
  if (script == nullptr || options == nullptr) return;
  const int count = options->GetNumUsers();
  const int current = options->GetPrefs()->GetCurrentUser();
  lua_State* L = script->GetLuaState();
  // Five slots: the function, its three arguments and the name being stored in the table.
  if (!LuaReserve(L, 5)) return;
  const int top = lua_gettop(L);
  LuaGetGlobalRaw(L, "UpdatePlayerChoices");
  LuaPushInt(L, current);
  LuaPushInt(L, count);
  // With 12 users the script is told 12 but gets ten names.
  lua_createtable(L, count < kMaxChoices ? count : kMaxChoices, 0);
  for (int user = 0; user < count && user < kMaxChoices; ++user) {
    LuaPushString(L, options->GetUserName(user));
    // Lua lists count from 1, so user 0 lands at index 1.
    lua_rawseti(L, -2, user + 1);
  }
  // The call may end the script's coroutine, whose stack then is gone.
  script->RunFunction(3, 0);
  if (script->GetLuaState() == L) lua_settop(L, top);
}

int TChoosePlayer::GetCurrentSelectedUser() {
  for (int i = 0; i < kMaxChoices; ++i) {
    // A child that is missing or not a button is passed over, and the search goes on with the next
    // number.
    const TButton* button = WindowCast<TButton>(FindChildWindow(TString::Format("button%d", i), -1));
    if (button != nullptr && button->GetToggleState()) return i;
  }
  return 0;
}

TString TChoosePlayer::GetSelectedPlayerName() {
  UserOptions* options = UserOptions::GetInstance();
  return options != nullptr ? options->GetUserName(GetCurrentSelectedUser()) : TString();
}

}  // namespace TS50
