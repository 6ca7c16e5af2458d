#include "core/app/lua_errors.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/app/lua_thread.h"
#include "core/base/log.h"
#include "sys/os/termination.h"

namespace TS50 {

namespace {

// The error the interrupt raises, after where the script stood.
constexpr char kInterrupted[] = "interrupted";
// A traceback longer than both together shows the first and the last calls, as Lua's own does.
constexpr int kFirstCallsShown = 12;
constexpr int kLastCallsShown = 10;
// Lua instructions between two looks at the termination request: cheap enough to go unnoticed,
// often enough that a runaway loop stops within microseconds.
constexpr int kInterruptCheckInstructions = 1000;
// Function calls between two looks on a plain coroutine that waits in a yield.
constexpr int kInterruptCheckCalls = 100;

int CountCalls(lua_State* L, int level) {
  lua_Debug record;
  int count = 0;
  while (lua_getstack(L, level + count, &record) != 0) ++count;
  return count;
}

TString DescribeCall(lua_State* L, lua_Debug* record) {
  lua_getinfo(L, "Snl", record);
  // A tail call left its caller's frame behind: Lua knows nothing more to say of it.
  if (*record->what == 't') return "\n\t(tail call)";
  TString line = TString::Format("\n\t%s:", record->short_src);
  if (record->currentline > 0) line += TString::Format("%d:", record->currentline);
  if (record->namewhat != nullptr && *record->namewhat != '\0') {
    line += TString::Format(" in function '%s'", record->name != nullptr ? record->name : "?");
  } else if (*record->what == 'm') {
    line += " in main chunk";
  } else if (*record->what == 'C') {
    line += " ?";
  } else {
    line += TString::Format(" in function <%s:%d>", record->short_src, record->linedefined);
  }
  return line;
}

std::atomic<unsigned> gInterruptsRaised{0};

// `level`: the call whose script is named, where it stands.
[[noreturn]] void RaiseInterrupted(lua_State* L, int level) {
  gInterruptsRaised.fetch_add(1);
  luaL_where(L, level);
  lua_pushstring(L, kInterrupted);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

// The states that carry the interrupt hook and are known to live (the main state, the SDK's coroutines),
// for a thread that arms their hooks from outside. Every change of their hooks is made under the lock, so
// the arming never turns a hook of another kind into the count hook. A coroutine a script makes itself
// (coroutine.create) inherits the hook, and is listed while coroutine.resume runs it.
struct THookedStates {
  std::mutex mutex;
  std::vector<lua_State*> states;
};

THookedStates& Hooked() {
  static THookedStates* const hooked = new THookedStates;  // never destroyed: hooks may run during exit
  return *hooked;
}

void InterruptHook(lua_State* L, lua_Debug*);

void SetInterruptHook(lua_State* L, int instructions) {
  std::lock_guard<std::mutex> guard(Hooked().mutex);
  lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, instructions);
}

void InterruptHook(lua_State* L, lua_Debug*) {
  const bool interrupt = TakeScriptInterrupt();
  // After an interrupt the next look comes at the next instruction: when the interrupt stays (the
  // request is overdue), a script that catches the error is stopped in the code around its pcall.
  SetInterruptHook(L, interrupt ? 1 : kInterruptCheckInstructions);
  // A count hook has no call of its own: level 0 is the script where it stands.
  if (interrupt) RaiseInterrupted(L, 0);
}

// Calls left before the next look of WaitingInterruptHook; counted down by the scripts' thread, set to 1
// by a thread that arms the hooks.
std::atomic<int> gCallsToNextLook{kInterruptCheckCalls};

void WaitingInterruptHook(lua_State* L, lua_Debug*) {
  if (gCallsToNextLook.fetch_sub(1) > 1) return;
  const bool interrupt = TakeScriptInterrupt();
  gCallsToNextLook.store(interrupt ? 1 : kInterruptCheckCalls);
  // Level 0 is the function being called; level 1 the script that calls it.
  if (interrupt) RaiseInterrupted(L, 1);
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
  // A protected call inside a coroutine that is being cancelled catches the cancel error on its way out,
  // and one in a script stopped as the program ends catches the stop.
  if (LuaIsCancelling(L) || ScriptsAreBeingStopped()) return 0;
  LuaAlert(L, LuaErrorWithTraceback(L, 1));
  return 0;
}

namespace {

int LogLuaPanic(lua_State* L) {
  DebugLogLastLine(TString::Format("PANIC: unprotected error in call to Lua API (%s)", LuaToString(L, -1)));
  return 0;  // Lua ends the program once its panic returns
}

}  // namespace

void LuaInstallPanicLog(lua_State* L) { lua_atpanic(L, &LogLuaPanic); }

const char* LuaStatusText(int status) {
  switch (status) {
    case 0:
      return "no error";
    case LUA_YIELD:
      return "the script yielded";
    case LUA_ERRRUN:
      return "a run-time error";
    case LUA_ERRSYNTAX:
      return "a syntax error";
    case LUA_ERRMEM:
      return "out of memory";
    case LUA_ERRERR:
      return "an error in the error handler";
    default:
      return "an unknown failure";
  }
}

void LuaInstallInterruptHook(lua_State* L) {
  THookedStates& hooked = Hooked();
  std::lock_guard<std::mutex> guard(hooked.mutex);
  lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
  if (std::find(hooked.states.begin(), hooked.states.end(), L) == hooked.states.end()) hooked.states.push_back(L);
}

bool LuaListRunningCoroutine(lua_State* L) {
  THookedStates& hooked = Hooked();
  std::lock_guard<std::mutex> guard(hooked.mutex);
  if (std::find(hooked.states.begin(), hooked.states.end(), L) != hooked.states.end()) return false;
  hooked.states.push_back(L);
  return true;
}

void LuaInstallWaitingInterruptHook(lua_State* L) {
  std::lock_guard<std::mutex> guard(Hooked().mutex);
  lua_sethook(L, &WaitingInterruptHook, LUA_MASKCALL, 0);
}

void LuaForgetInterruptHook(lua_State* L) {
  THookedStates& hooked = Hooked();
  std::lock_guard<std::mutex> guard(hooked.mutex);
  hooked.states.erase(std::remove(hooked.states.begin(), hooked.states.end(), L), hooked.states.end());
}

void LuaArmInterruptHooks() {
  THookedStates& hooked = Hooked();
  std::lock_guard<std::mutex> guard(hooked.mutex);
  // As Lua's own interpreter stops a script from its signal handler: the count hook set to the next
  // instruction, in whatever state runs. A store the running script's count overwrites is made again at
  // the next arming.
  for (lua_State* L : hooked.states) {
    if (lua_gethook(L) == &InterruptHook) lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, 1);
  }
  gCallsToNextLook.store(1);
}

unsigned LuaInterruptsRaised() { return gInterruptsRaised.load(); }

bool IsLuaInterruptError(const TString& failure) {
  // The first line: where the script stood, then the word.
  const std::string text(failure.CStr());
  const std::string message = text.substr(0, text.find('\n'));
  const std::string ending = std::string(": ") + kInterrupted;
  return message == kInterrupted ||
         (message.size() > ending.size() && message.compare(message.size() - ending.size(), ending.size(), ending) == 0);
}

}  // namespace TS50
