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
    lua_call(L, 1, 1);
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

void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Errors in the built-in sources are ignored.
void RunBuiltInSource(lua_State* L, const char* source, std::size_t length, const char* chunkName) {
  if (luaL_loadbuffer(L, source, length, chunkName) == 0 && lua_pcall(L, 0, 0, 0) == 0) return;
  lua_pop(L, 1);
}

// coroutine.resume(co, ...): Lua's own (upvalue 1), with co listed for the interrupt while it runs, so that
// a request to end reaches a script's own coroutine as promptly as the SDK's.
int CoroutineResume(lua_State* L) {
  lua_State* coroutine = lua_tothread(L, 1);
  const struct TListedWhileRunning {
    lua_State* coroutine;
    bool listed;
    ~TListedWhileRunning() {
      if (listed) LuaForgetInterruptHook(coroutine);
    }
  } running{coroutine, coroutine != nullptr && LuaListRunningCoroutine(coroutine)};
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The function coroutine.wrap returns: upvalue 1 the coroutine, 2 coroutine.resume. An error of the
// coroutine goes on in the caller, a text one with where it was called, as Lua's own wrap does.
int ResumeWrappedCoroutine(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 2);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  if (lua_toboolean(L, 1)) return lua_gettop(L) - 1;
  lua_settop(L, 2);
  if (lua_isstring(L, 2)) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// coroutine.wrap(f): upvalue 1 coroutine.create, 2 coroutine.resume.
int CoroutineWrap(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushcclosure(L, &ResumeWrappedCoroutine, 2);
  return 1;
}

// coroutine.yield waits on the fiber when called from a fiber coroutine; coroutine.resume and
// coroutine.wrap let the interrupt reach the coroutine they run.
void InstallCoroutineFunctions(lua_State* L) {
  LuaGetGlobalRaw(L, "coroutine");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, &LuaCoroutineYield);
    lua_setfield(L, -2, "yield");
    lua_getfield(L, -1, "resume");
    lua_pushcclosure(L, &CoroutineResume, 1);
    lua_setfield(L, -2, "resume");
    lua_getfield(L, -1, "create");
    lua_getfield(L, -2, "resume");
    lua_pushcclosure(L, &CoroutineWrap, 2);
    lua_setfield(L, -2, "wrap");
  }
  lua_pop(L, 1);
}

}  // namespace

void LuaInstallScriptGlobals(lua_State* L) {
  const TLuaStackGuard guard(L);
  OpenLibrary(L, &luaopen_base, "");
  OpenLibrary(L, &luaopen_package, LUA_LOADLIBNAME);
  OpenLibrary(L, &luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, &luaopen_string, LUA_STRLIBNAME);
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
