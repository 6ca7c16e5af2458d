// The profile-selection screen's window (window type "ChoosePlayerWindow"). It leaves the profile buttons
// to the scripts: once its children exist it hands the scripts' "UpdatePlayerChoices" the current user,
// the number of users and a table of the first ten names; later the scripts ask which of the buttons
// "button0" to "button9" is switched on, and for that profile's name. Main thread only.
#pragma once

#include "core/base/string.h"
#include "core/window/window.h"

struct lua_State;

namespace TS50 {

class TChoosePlayer : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TChoosePlayer, TWindow)

  // At most this many profiles are offered.
  static constexpr int kMaxChoices = 10;

  // Binds "SetPlayerChoices", "GetCurrentSelectedUser" and "GetSelectedPlayerName" to this window: the
  // newest window has them.
  TChoosePlayer();
  // Rebinds those still bound to this window to functions that do nothing (answering 0 and "").
  ~TChoosePlayer() override;

  // The base, then SetPlayerChoices.
  void PostChildrenInit(TWindowStyle& style) override;

  // Calls UpdatePlayerChoices(current user or -1, number of users, { names of users 0 to 9 }); the names
  // are handed as Lua strings, exactly as stored.
  void SetPlayerChoices();
  // The lowest n whose "button<n>" is a button switched on; 0 when none is.
  int GetCurrentSelectedUser();
  // The name of that user; "" when there is no such user.
  TString GetSelectedPlayerName();
};

void BindChoosePlayerLua(lua_State* L, TChoosePlayer* window);
void UnbindChoosePlayerLua(lua_State* L, const TChoosePlayer* window);

}  // namespace TS50
