#include "core/app/lua_builtin.h"

#include <string>

#include "core/app/lua_binding.h"
#include "core/app/lua_errors.h"
#include "core/app/lua_file_loader.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_thread.h"
#include "core/app/script.h"
#include "core/base/log.h"
#include "sys/os/standard_streams.h"

namespace TS50 {

namespace {

// The built-in table dump, reported through DebugOut.
constexpr char kDumpSource[] = R"lua(
function _Internal_DumpEntry(key, value, indent)
  local text = string.rep(" ", indent) .. tostring(key) .. " -> "
  if type(value) == "table" then
    return text .. "{\n" .. _Internal_DumpTable(value, indent + 2) .. string.rep(" ", indent) .. "}\n"
  end
  return text .. tostring(value) .. "\n"
end

function _Internal_DumpTable(t, indent)
  indent = indent or 0
  if indent > 10 then
    return string.rep(" ", indent) .. "...\n"
  end
  local text = ""
  table.foreach(t, function(key, value) text = text .. _Internal_DumpEntry(key, value, indent) end)
  return text
end

function Dumptable(t)
  DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2))
  _accumulated_table_data = ""
end
DumpTable = Dumptable
)lua";

// A call packaged with its arguments, to be made later.
constexpr char kClosureSource[] = R"lua(
function GetClosure(f, ...)
  local args = {...}
  return function() return f(toparams(args)) end
end
)lua";

// Logs the error value on top; returns nothing, so a failed call's error
// value becomes nil.
int Alert(lua_State* L) {
  DebugLog(TString::Format("Lua error: %s", LuaToString(L, -1)));
  return 0;
}

// Scripts' own log lines, and the window library's warnings, in the debug log (so on standard error too).
void DebugOut(const TString& text) { DebugLog(text); }

// print(...): Lua's own, but never waiting on standard output (sys/os/standard_streams): a game's
// window must not stand still because nobody reads what a script prints.
int Print(lua_State* L) {
  const int count = lua_gettop(L);
  std::string line;
  lua_getglobal(L, "tostring");
  for (int index = 1; index <= count; ++index) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, index);
    LuaCall(L, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (text == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (index > 1) line += '\t';
    line.append(text, length);
    lua_pop(L, 1);
  }
  if (WriteStandardLine(TStandardStream::kOutput, line.data(), line.size()) == TLineFate::kWentAway) {
    DebugLog("Standard output went away (its reader closed it): what the scripts print goes nowhere from here");
  }
  return 0;
}

// toparams(t): t[1] .. t[#t] as separate values.
int ToParams(lua_State* L) {
  const int count = static_cast<int>(lua_objlen(L, 1));
  luaL_checkstack(L, count, "too many results to unpack");
  for (int index = 1; index <= count; ++index) {
    lua_pushinteger(L, index);
    lua_gettable(L, 1);
  }
  return count;
}

// Errors in the built-in sources are ignored.
void RunBuiltInSource(lua_State* L, const char* source, std::size_t length, const char* chunkName) {
  if (luaL_loadbuffer(L, source, length, chunkName) == 0 && LuaProtectedCall(L, 0, 0, 0) == 0) return;
  lua_pop(L, 1);
}

// What a coroutine is to a script about to resume it, in the words of Lua's own messages.
enum class TCoroutineStatus { kRunning, kSuspended, kNormal, kDead };

constexpr const char* kCoroutineStatusNames[] = {"running", "suspended", "normal", "dead"};

TCoroutineStatus StatusSeenFrom(lua_State* L, lua_State* coroutine) {
  if (coroutine == L) return TCoroutineStatus::kRunning;
  switch (lua_status(coroutine)) {
    case LUA_YIELD:
      return TCoroutineStatus::kSuspended;
    case 0: {
      lua_Debug record;
      // Calls under way: it resumed the one that runs (or waits on its fiber).
      if (lua_getstack(coroutine, 0, &record) != 0) return TCoroutineStatus::kNormal;
      // Without calls: ended, or not started yet, its function waiting on its stack.
      return lua_gettop(coroutine) == 0 ? TCoroutineStatus::kDead : TCoroutineStatus::kSuspended;
    }
    default:  // failed
      return TCoroutineStatus::kDead;
  }
}

// Resumes `coroutine` with the `nargs` values on top of L, as Lua's own coroutine.resume does and with its
// messages, listed for the interrupt while it runs, so that a request to end reaches a script's own
// coroutine as promptly as the SDK's. The number of values it yielded or returned, moved onto L; or -1,
// with its error value (or why it cannot be resumed) on top of L.
int ResumeListed(lua_State* L, lua_State* coroutine, int nargs) {
  if (!lua_checkstack(coroutine, nargs)) luaL_error(L, "too many arguments to resume");
  const TCoroutineStatus status = StatusSeenFrom(L, coroutine);
  if (status != TCoroutineStatus::kSuspended) {
    lua_pushfstring(L, "cannot resume %s coroutine", kCoroutineStatusNames[static_cast<int>(status)]);
    return -1;
  }
  lua_xmove(L, coroutine, nargs);
  // lua_resume catches the coroutine's errors: nothing between the listing and its end can skip the end.
  const bool listed = LuaListRunningCoroutine(coroutine);
  // The coroutine counts its native calls on from L's, as under Lua's own resume: a nest of coroutines is
  // one native call a level, and its limit is Lua's "C stack overflow" error, not the end of the stack.
  const int outcome = LuaResume(L, coroutine, nargs);
  if (listed) LuaForgetInterruptHook(coroutine);
  if (outcome != 0 && outcome != LUA_YIELD) {
    lua_xmove(coroutine, L, 1);
    return -1;
  }
  const int count = lua_gettop(coroutine);
  if (!lua_checkstack(L, count + 1)) luaL_error(L, "too many results to resume");
  lua_xmove(coroutine, L, count);
  return count;
}

// coroutine.resume(co, ...).
int CoroutineResume(lua_State* L) {
  lua_State* coroutine = lua_tothread(L, 1);
  luaL_argcheck(L, coroutine != nullptr, 1, "coroutine expected");
  const int count = ResumeListed(L, coroutine, lua_gettop(L) - 1);
  lua_pushboolean(L, count >= 0);
  if (count < 0) {
    lua_insert(L, -2);
    return 2;
  }
  lua_insert(L, -(count + 1));
  return count + 1;
}

// The function coroutine.wrap returns, its coroutine upvalue 1. An error of the coroutine goes on in the
// caller, a text one with where it was called.
int ResumeWrappedCoroutine(lua_State* L) {
  const int count = ResumeListed(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L));
  if (count >= 0) return count;
  if (lua_isstring(L, -1)) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// coroutine.wrap(f).
int CoroutineWrap(lua_State* L) {
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_State* coroutine = lua_newthread(L);  // it inherits L's interrupt hook
  lua_pushvalue(L, 1);
  lua_xmove(L, coroutine, 1);
  lua_pushcclosure(L, &ResumeWrappedCoroutine, 1);
  return 1;
}

// coroutine.yield waits on the fiber when called from a fiber coroutine; coroutine.resume and
// coroutine.wrap let the interrupt reach the coroutine they run.
void InstallCoroutineFunctions(lua_State* L) {
  LuaGetGlobalRaw(L, "coroutine");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, &LuaCoroutineYield);
    lua_setfield(L, -2, "yield");
    lua_pushcfunction(L, &CoroutineResume);
    lua_setfield(L, -2, "resume");
    lua_pushcfunction(L, &CoroutineWrap);
    lua_setfield(L, -2, "wrap");
  }
  lua_pop(L, 1);
}

}  // namespace

void LuaInstallScriptGlobals(lua_State* L) {
  const TLuaStackGuard guard(L);
  LuaOpenLibrary(L, &luaopen_base, "");
  // A userdata with a metatable of the script's own would have the collector run the script's __gc from
  // whatever allocation or collect native code makes, where no error can be caught and no nest is counted
  // (the windows may be gone by then, as the program ends): only the SDK's own finalisers run.
  lua_pushnil(L);
  LuaSetGlobalRaw(L, "newproxy");
  LuaOpenLibrary(L, &luaopen_package, LUA_LOADLIBNAME);
  LuaOpenLibrary(L, &luaopen_table, LUA_TABLIBNAME);
  LuaOpenLibrary(L, &luaopen_string, LUA_STRLIBNAME);
  if (IsNoJit()) DisableJit(L);
  InstallCoroutineFunctions(L);
  LuaInstallFileLoader(L);

  lua_pushcfunction(L, &Print);
  LuaSetGlobalRaw(L, "print");
  lua_pushcfunction(L, &Alert);
  LuaSetGlobalRaw(L, "_ALERT");
  lua_pushcfunction(L, &LuaAlertWithTraceback);
  LuaSetGlobalRaw(L, "_AlertWithTraceback");
  LuaRegisterFunction(L, "DebugOut", &DebugOut);
  LuaRegisterRawFunction(L, "toparams", &ToParams);

  RunBuiltInSource(L, kDumpSource, sizeof(kDumpSource) - 1, "=DumpTable");
  RunBuiltInSource(L, kClosureSource, sizeof(kClosureSource) - 1, "=GetClosure");
}

}  // namespace TS50
