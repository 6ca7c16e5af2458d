#include "core/app/lua_errors.h"

#include "core/app/lua_stack.h"
#include "core/app/lua_thread.h"
#include "sys/os/termination.h"

namespace TS50 {

namespace {

// A traceback longer than both together shows the first and the last calls, as Lua's own does.
constexpr int kFirstCallsShown = 12;
constexpr int kLastCallsShown = 10;
// Lua instructions between two looks at the termination request: cheap enough to go unnoticed,
// often enough that a runaway loop stops within microseconds.
constexpr int kInterruptCheckInstructions = 1000;

int CountCalls(lua_State* L, int level) {
  lua_Debug record;
  int count = 0;
  while (lua_getstack(L, level + count, &record) != 0) ++count;
  return count;
}

TString DescribeCall(lua_State* L, lua_Debug* record) {
  lua_getinfo(L, "Snl", record);
  TString line = TString::Format("\n\t%s:", record->short_src);
  if (record->currentline > 0) line += TString::Format("%d:", record->currentline);
  if (record->namewhat != nullptr && *record->namewhat != '\0') {
    line += TString::Format(" in function '%s'", record->name != nullptr ? record->name : "?");
  } else if (*record->what == 'm') {
    line += " in main chunk";
  } else if (*record->what == 'C' || *record->what == 't') {
    line += " ?";
  } else {
    line += TString::Format(" in function <%s:%d>", record->short_src, record->linedefined);
  }
  return line;
}

void InterruptHook(lua_State* L, lua_Debug*) {
  const bool interrupt = TakeScriptInterrupt();
  // After an interrupt the next look comes at the next instruction: when the interrupt stays (the
  // request is overdue), a script that catches the error is stopped in the code around its pcall.
  lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, interrupt ? 1 : kInterruptCheckInstructions);
  if (!interrupt) return;
  // A hook has no call of its own: level 0 is the script where it stands.
  luaL_where(L, 0);
  lua_pushliteral(L, "interrupted");
  lua_concat(L, 2);
  lua_error(L);
}

}  // namespace

TString LuaTraceback(lua_State* L, int level) {
  const int count = CountCalls(L, level);
  if (count == 0) return TString();
  TString text = "stack traceback:";
  lua_Debug record;
  for (int index = 0; index < count; ++index) {
    if (count > kFirstCallsShown + kLastCallsShown && index == kFirstCallsShown) {
      text += "\n\t...";
      index = count - kLastCallsShown;
    }
    if (lua_getstack(L, level + index, &record) == 0) break;
    text += DescribeCall(L, &record);
  }
  return text;
}

TString LuaErrorWithTraceback(lua_State* L, int level) {
  TString text = LuaToString(L, -1);
  const TString traceback = LuaTraceback(L, level);
  if (traceback.NotEmpty()) {
    text += "\n";
    text += traceback;
  }
  return text;
}

int LuaAppendTraceback(lua_State* L) {
  // Level 1: the function that raised the error (level 0 is this handler).
  const TString text = LuaErrorWithTraceback(L, 1);
  LuaPushString(L, text);
  return 1;
}

int LuaAlertWithTraceback(lua_State* L) {
  // A protected call inside a coroutine that is being cancelled catches the cancel error on its way out.
  if (LuaIsCancelling(L)) return 0;
  LuaAlert(L, LuaErrorWithTraceback(L, 1));
  return 0;
}

void LuaInstallInterruptHook(lua_State* L) { lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions); }

}  // namespace TS50
