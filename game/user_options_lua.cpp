// The Lua glue of the user options: the scripts' profile and option functions, and "GetAudioVolume".
#include <climits>
#include <cstring>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/base/log.h"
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

constexpr char kCreateNewUser[] = "CreateNewUser";
constexpr char kChangeCurrentUserName[] = "ChangeCurrentUserName";

// A function taking a profile name and answering whether it was saved. Names are kept as text, which ends
// at a zero byte: a name holding one is refused (false), said in the log, rather than stored cut short.
template <auto member, const char* kName>
void BindNameTaking(lua_State* L) {
  LuaRegisterRawFunction(L, kName, [](lua_State* state) -> int {
    size_t length = 0;
    const char* text = lua_tolstring(state, 1, &length);
    const bool refused = text != nullptr && std::strlen(text) != length;
    if (refused) DebugLog(TString::Format("%s: the name %s... holds a zero byte; refused", kName, text));
    lua_pushboolean(state, !refused && TOnUserOptions<member>::Call(LuaToString(state, 1)));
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
  size_t length = 0;
  const char* bytes = lua_tolstring(L, 1, &length);
  bool saved = false;
  if (length > static_cast<size_t>(INT_MAX)) {
    DebugLog(TString::Format("SaveGameData: %d MB is too much to store; the saved game is kept", int(length >> 20)));
  } else if (UserOptions* options = UserOptions::GetInstance()) {
    saved = options->SaveGameData(TString::FromBytes(bytes, static_cast<int>(length)));
  }
  lua_pushboolean(L, saved);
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
  Bind<&UserOptions::SetCurrentUser>(L, "SetCurrentUser");
  BindNameTaking<&UserOptions::ChangeCurrentUserName, kChangeCurrentUserName>(L);
  Bind<&UserOptions::GetCurrentUserName>(L, "GetCurrentUserName");
  Bind<&UserOptions::DeleteUser>(L, "DeleteUser");
  Bind<&UserOptions::IsNameInUse>(L, "IsNameInUse");
  Bind<&UserOptions::IsGamePaused>(L, "IsGamePaused");
  Bind<&UserOptions::PauseGame>(L, "PauseGame");
  LuaRegisterRawFunction(L, "SaveGameData", &SaveGameDataLua);
  Bind<&UserOptions::LoadGameData>(L, "LoadGameData");
}

void BindGetAudioVolumeLua(lua_State* L) { LuaRegisterFunction(L, "GetAudioVolume", &GetAudioVolume); }

}  // namespace TS50
