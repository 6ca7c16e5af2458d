// The SDK's Lua functions of the window script and its built-in chunk.
#include <cstddef>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/shell_services.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/window/message.h"
#include "core/window/text.h"
#include "core/window/window_script.h"

namespace TS50 {

// The window-description library, embedded at build time from screeninit.lua.
extern const char kScreenInitLua[];
extern const std::size_t kScreenInitLuaSize;

namespace {

// The platform's generator; before there is a shell, one of the process's own.
TRandom& PlatformRandom() {
  static TRandom fallback;
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr ? shell->GetRandom() : fallback;
}

int RandRange(int low, int high) { return PlatformRandom().RandomRange(low, high); }

float RandFloat() { return PlatformRandom().RandomFloat(); }

int GetTimer() {
  const TShellServices* shell = TShellServices::Get();
  return shell != nullptr ? shell->GetTimer() : 0;
}

bool StringToClipboard(TString text) {
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr && shell->SetClipboardText(text);
}

TString GetConfig(TString key, TString defaultValue) { return GetSetting(key, defaultValue); }

bool IsEnabled(TString key) { return GetSettingBool(key); }

}  // namespace

void RegisterWindowScriptLua(TWindowScript& script) {
  lua_State* L = script.GetLuaState();
  LuaRegisterFunction(L, "RandRange", &RandRange);
  LuaRegisterFunction(L, "RandFloat", &RandFloat);
  LuaRegisterFunction(L, "GetTimer", &GetTimer);
  LuaRegisterFunction(L, "StringToClipboard", &StringToClipboard);
  LuaRegisterFunction(L, "GetConfig", &GetConfig);
  LuaRegisterFunction(L, "IsEnabled", &IsEnabled);
  script.RegisterWindowType("Text", TText::ClassId());
  RegisterMessageMetatable(L);
  const TLuaStackGuard guard(L);
  if (luaL_loadbuffer(L, kScreenInitLua, kScreenInitLuaSize, "gScreenInit") == 0) {
    LuaCallWithAlert(L, 0, 0);
  } else {
    LuaAlert(L, LuaToString(L, -1));
  }
}

}  // namespace TS50
