// The SDK's Lua functions of the window script and its built-in chunk.
#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/shell_services.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/window/message.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

// The globals of Lua key frames: the per-instance animation table, the two special key-frame times and
// the timeline jumps, which work on thisAnim, the global that the running animation instance sets before
// each Lua key frame. A Gosub pushes a copy of the current position, so a later change of the current
// position cannot alter the return address.
constexpr char kScreenInitSource[] = R"lua(
gMessageQueue = {}
gCommandQueue = {}
gAnimData = {}
kTimePause = -1
kTimeDefault = -2

function Gosub(timeline, frame)
  local stack = thisAnim.stack
  stack[#stack + 1] = { a = thisAnim.current.a, kf = thisAnim.current.kf }
  thisAnim.switchtotimeline = timeline
  if frame then thisAnim.jumpto = frame end
end

function Returnsub()
  local stack = thisAnim.stack
  local entry = stack[#stack]
  if entry == nil then
    _ALERT("Error! Animation stack empty, but Returnsub() was called!")
    return
  end
  stack[#stack] = nil
  thisAnim.switchtotimeline = entry.a
  thisAnim.jumpto = entry.kf + 1
end

function GotoFrame(frame)
  thisAnim.jumpto = frame
end

function GotoTimeline(timeline, frame)
  thisAnim.switchtotimeline = timeline
  if frame then thisAnim.jumpto = frame end
end
)lua";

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
  RegisterMessageMetatable(L);
  const TLuaStackGuard guard(L);
  if (luaL_loadbuffer(L, kScreenInitSource, sizeof(kScreenInitSource) - 1, "gScreenInit") == 0) {
    LuaCallWithAlert(L, 0, 0);
  } else {
    LuaAlert(L, LuaToString(L, -1));
  }
}

}  // namespace TS50
