// The Lua glue of the user options: the scripts' profile and option functions, and "GetAudioVolume".
#include <climits>
#include <cmath>
#include <string_view>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/base/log.h"
#include "core/window/description_report.h"
#include "game/user_options.h"

namespace TS50 {
namespace {

// A free function calling the member on the user options living at the time of the call; with none it
// answers the result type's empty value (false, 0, "").
template <auto member>
struct TOnUserOptions;

template <class R, class... A, R (UserOptions::*member)(A...)>
struct TOnUserOptions<member> {
  static R Call(A... args) {
    UserOptions* options = UserOptions::GetInstance();
    if (options == nullptr) return R();
    return (options->*member)(args...);
  }
};

template <auto member>
void Bind(lua_State* L, const char* name) {
  LuaRegisterFunction(L, name, &TOnUserOptions<member>::Call);
}

// What a script gave, as the log names it: "a table", "nil", "nothing" (no argument at all).
TString KindOf(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
      return "nothing";
    case LUA_TNIL:
      return "nil";
    default:
      return TString("a ") + luaL_typename(L, index);
  }
}

// Refuses a call for its argument: logs "<script>:<line>: <call>(<kind>): <why>" and answers false.
int Refuse(lua_State* L, const char* call, const TString& why) {
  const TString place = CurrentLuaPlace(L);
  DebugLog(TString::Format("%s%s(%s): %s", place.NotEmpty() ? place + ": " : TString(), call, KindOf(L, 1), why));
  lua_pushboolean(L, 0);
  return 1;
}

// The text a script gave to be stored, whole (zero bytes included): a string, or a number as its text.
// Anything else is no text: a table or nil would be stored as "", over what was saved.
bool TextArgument(lua_State* L, std::string_view* text) {
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
  size_t length = 0;
  const char* bytes = lua_tolstring(L, 1, &length);
  *text = std::string_view(bytes, length);
  return true;
}

constexpr char kCreateNewUser[] = "CreateNewUser";
constexpr char kChangeCurrentUserName[] = "ChangeCurrentUserName";
constexpr char kSetCurrentUser[] = "SetCurrentUser";
constexpr char kDeleteUser[] = "DeleteUser";

// A function taking a profile name and answering whether it was saved. Names are kept as text, which ends
// at a zero byte: a name holding one is refused rather than stored cut short.
template <auto member, const char* kName>
void BindNameTaking(lua_State* L) {
  LuaRegisterRawFunction(L, kName, [](lua_State* state) -> int {
    std::string_view name;
    if (!TextArgument(state, &name)) return Refuse(state, kName, "a name is wanted; nothing is changed");
    if (name.find('\0') != std::string_view::npos) {
      return Refuse(state, kName, TString::Format("the name %s... holds a zero byte; nothing is changed", name.data()));
    }
    lua_pushboolean(state, TOnUserOptions<member>::Call(TString(name.data())));
    return 1;
  });
}

// A number as the log shows it: "nan", "inf", "-inf", or its shortest exact text.
TString NumberText(double value) {
  if (std::isnan(value)) return "nan";
  return TString::Format("%.17g", value);
}

// What a negative profile number asks of a call taking one.
enum class TNegative { kNamesNoProfile, kLeavesNoneCurrent };

// A function taking a profile's number (a whole number, or a string that reads as one) and answering
// whether its change was saved. Anything else would read as some profile: no number, NaN or a fraction as
// profile 0 (2.5 as 2), an infinity as the last int. A whole number that names no profile is refused as
// well, so that a script's mistake is told where it is made.
template <auto member, const char* kName, TNegative kNegative>
void BindUserTaking(lua_State* L) {
  LuaRegisterRawFunction(L, kName, [](lua_State* state) -> int {
    if (!lua_isnumber(state, 1)) return Refuse(state, kName, "a profile number is wanted; nothing is changed");
    const double number = static_cast<double>(lua_tonumber(state, 1));
    if (!std::isfinite(number) || std::floor(number) != number) {
      return Refuse(state, kName,
                    TString::Format("%s is no whole number, so no profile's; nothing is changed", NumberText(number)));
    }
    UserOptions* options = UserOptions::GetInstance();
    const int users = options != nullptr ? options->GetNumUsers() : 0;
    if (number >= users || (number < 0 && kNegative == TNegative::kNamesNoProfile)) {
      const TString profiles = users == 0 ? TString("there are none")
                                          : TString::Format("they are numbered 0 to %d", users - 1);
      return Refuse(state, kName,
                    TString::Format("%s names no profile: %s; nothing is changed", NumberText(number), profiles));
    }
    lua_pushboolean(state, TOnUserOptions<member>::Call(LuaToInt(state, 1)));
    return 1;
  });
}

float GetAudioVolume() {
  const UserOptions* options = UserOptions::GetInstance();
  return options != nullptr && options->IsMuted() ? 0.0f : 1.0f;
}

// A saved game is opaque bytes: the script's string is stored whole, NUL bytes included. Answers whether
// it was saved.
int SaveGameDataLua(lua_State* L) {
  constexpr char kName[] = "SaveGameData";
  std::string_view game;
  if (!TextArgument(L, &game)) return Refuse(L, kName, "a string is wanted; the saved game is kept");
  if (game.size() > static_cast<size_t>(INT_MAX)) {
    return Refuse(L, kName, TString::Format("%d MB is too much to store; the saved game is kept", int(game.size() >> 20)));
  }
  UserOptions* options = UserOptions::GetInstance();
  lua_pushboolean(L, options != nullptr && options->SaveGameData(TString::FromBytes(game.data(), int(game.size()))));
  return 1;
}

}  // namespace

void BindUserOptionsLua(lua_State* L) {
  Bind<&UserOptions::ToggleFullScreen>(L, "ToggleFullScreen");
  Bind<&UserOptions::ToggleLetterbox>(L, "ToggleLetterbox");
  Bind<&UserOptions::IsWindowedOK>(L, "IsWindowedOK");
  Bind<&UserOptions::IsFullScreen>(L, "IsFullScreen");
  Bind<&UserOptions::IsLetterbox>(L, "IsLetterbox");
  Bind<&UserOptions::ToggleSoundMute>(L, "ToggleSoundMute");
  Bind<&UserOptions::ToggleCustomCursor>(L, "ToggleCustomCursor");
  Bind<&UserOptions::GetNumUsers>(L, "GetNumUsers");
  BindNameTaking<&UserOptions::CreateNewUser, kCreateNewUser>(L);
  BindUserTaking<&UserOptions::SetCurrentUser, kSetCurrentUser, TNegative::kLeavesNoneCurrent>(L);
  BindNameTaking<&UserOptions::ChangeCurrentUserName, kChangeCurrentUserName>(L);
  Bind<&UserOptions::GetCurrentUserName>(L, "GetCurrentUserName");
  BindUserTaking<&UserOptions::DeleteUser, kDeleteUser, TNegative::kNamesNoProfile>(L);
  Bind<&UserOptions::IsNameInUse>(L, "IsNameInUse");
  Bind<&UserOptions::IsGamePaused>(L, "IsGamePaused");
  Bind<&UserOptions::PauseGame>(L, "PauseGame");
  LuaRegisterRawFunction(L, "SaveGameData", &SaveGameDataLua);
  Bind<&UserOptions::LoadGameData>(L, "LoadGameData");
}

void BindGetAudioVolumeLua(lua_State* L) { LuaRegisterFunction(L, "GetAudioVolume", &GetAudioVolume); }

}  // namespace TS50
