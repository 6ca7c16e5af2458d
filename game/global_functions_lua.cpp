// The Lua glue of the game's global script functions: their names and order.
#include "core/app/lua_binding.h"
#include "game/cursor.h"
#include "game/global_functions.h"
#include "game/user_options.h"

namespace TS50 {

// Sets one global per name on the given state. It has to run after the window script has bound its
// own functions, since the later binding of "PlaySound" is the one that stays. Each C++ signature
// decides what a script passes and gets back, so changing a parameter changes the script call.
void BindGlobalFunctions(lua_State* L) {
  using namespace GlobalFunctions;
  LuaRegisterFunction(L, "GetAnimNodes", &GetAnimNodes);
  LuaRegisterFunction(L, "DoLuaString", &DoLuaString);
  LuaRegisterFunction(L, "SetAudioVolume", &SetAudioVolume);
  // Bound by a helper of its own and called here to keep its place in the order.
  BindGetAudioVolumeLua(L);
  // Replaces the window script's "PlaySound"(name), which returns nothing.
  LuaRegisterFunction(L, "PlaySound", &PlaySound);
  LuaRegisterFunction(L, "PlayMusic", &PlayMusic);
  LuaRegisterFunction(L, "PlaySoundGroup", &PlaySoundGroup);
  // The same function under a second name: the group number the script passes decides where it
  // plays, and no music group is filled in.
  LuaRegisterFunction(L, "PlayMusicGroup", &PlaySoundGroup);
  // Unlike the two names above, these need separate functions, because the base volume comes from
  // group 0 for one and group 1 for the other.
  LuaRegisterFunction(L, "SetSoundGroupVolume", &SetSoundGroupVolume);
  LuaRegisterFunction(L, "SetMusicGroupVolume", &SetMusicGroupVolume);
  // This, "PanSound" and "PauseSound" take the number "PlaySound" returned.
  LuaRegisterFunction(L, "StopSound", &StopSound);
  LuaRegisterFunction(L, "PanSound", &PanSound);
  LuaRegisterFunction(L, "PauseSound", &PauseSound);
  LuaRegisterFunction(L, "StopAllSounds", &StopAllSounds);
  // "SetCursor", "SetCursorAnimation", "ShowCursor", "SetCursorAlpha".
  BindCursorLua(L);
  LuaRegisterFunction(L, "IsItemExist", &IsItemExist);
  LuaRegisterFunction(L, "EnableEventListen", &EnableEventListen);
  LuaRegisterFunction(L, "SetEvents", &SetEvents);
  LuaRegisterFunction(L, "SetShader", &SetShader);
  LuaRegisterFunction(L, "SetVertex", &SetVertex);
  LuaRegisterFunction(L, "SetWindowAlpha", &SetWindowAlpha);
  LuaRegisterFunction(L, "SetWindowDepth", &SetWindowDepth);
  LuaRegisterFunction(L, "SetTextColor", &SetTextColor);
  LuaRegisterFunction(L, "SetFrame", &SetFrame);
  LuaRegisterFunction(L, "GetFrame", &GetFrame);
  LuaRegisterFunction(L, "GetFrameCount", &GetFrameCount);
  LuaRegisterFunction(L, "PlayAnimation", &PlayAnimation);
  LuaRegisterFunction(L, "StopAnimation", &StopAnimation);
  LuaRegisterFunction(L, "IsPlayingAnimation", &IsPlayingAnimation);
  LuaRegisterFunction(L, "SetAssets", &SetAssets);
  // Has no effect, but the name must exist or a script calling it would fail on a nil value.
  LuaRegisterFunction(L, "ClearLevelAssets", &ClearLevelAssets);
  LuaRegisterFunction(L, "CreateLayout", &CreateLayout);
  LuaRegisterFunction(L, "ProcessLayout", &ProcessLayout);
  LuaRegisterFunction(L, "IsFileExists", &IsFileExists);
  LuaRegisterFunction(L, "OpenURL", &OpenURL);
  LuaRegisterFunction(L, "SaveImage", &SaveImage);
}

}  // namespace TS50
