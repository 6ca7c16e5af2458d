// How Lua errors reach a person: the text of the error with a traceback of the stack it was raised on,
// and the interruption of running scripts when the program is asked to end.
#pragma once

#include <lua.hpp>

#include "core/base/string.h"

namespace TS50 {

// "stack traceback:" and one line per active call of L from `level` up (0: the innermost), in the
// form of Lua's own tracebacks; long stacks keep their first and last calls. "" without such calls.
TString LuaTraceback(lua_State* L, int level);

// The error value on top of L as text (a value that is neither a string nor a number gives ""), with
// the traceback of L from `level` on the lines after it.
TString LuaErrorWithTraceback(lua_State* L, int level);

// A message handler for lua_pcall: replaces the error value with its text and the traceback of the
// stack that raised it. For calls whose errors the caller logs later, or not at all.
int LuaAppendTraceback(lua_State* L);

// A message handler for lua_pcall: hands the error's text and traceback to "_ALERT" (unless the
// coroutine is being cancelled), and returns nothing (the failed call's error value is nil).
int LuaAlertWithTraceback(lua_State* L);

// Has Lua's panic, its last word before it ends the program for an error that no protected call caught,
// go to the log ("PANIC: unprotected error in call to Lua API (...)"), so that the file says why the game
// ended, and not only standard error. For every state the SDK makes.
void LuaInstallPanicLog(lua_State* L);

// What a status of lua_pcall or lua_resume means, in words ("a run-time error", ...).
const char* LuaStatusText(int status);

// Installs on L the count hook that raises "interrupted" in the running script when the program is
// asked to end (sys/os/termination). Coroutines made afterwards inherit it. L is listed for
// LuaArmInterruptHooks until LuaForgetInterruptHook, which its owner calls before L goes.
void LuaInstallInterruptHook(lua_State* L);
void LuaForgetInterruptHook(lua_State* L);
// Lists a coroutine a script runs itself (it inherited the hook when it was made) for
// LuaArmInterruptHooks while it runs: true when this call listed it, and the caller then forgets it once
// it has yielded or ended. A running coroutine is referenced by its resumer, so it is not collected
// while listed.
bool LuaListRunningCoroutine(lua_State* L);

// From any thread: every listed state looks at the requests at its next instruction (or its next call,
// for a coroutine waiting in a yield), not only once every thousand, so a loop of a few steps around
// slow calls sees a request as soon as the call in progress returns. A thread that watches calls it
// while ScriptsWantALook (sys/os/termination) says so.
void LuaArmInterruptHooks();

// The same for a plain Lua coroutine waiting in a yield, whose stack native code still calls into. Lua 5.1
// takes the return of a count or line hook on such a state for a yield of the hook and abandons the code
// running there; a call hook it returns from safely. So this one looks at function calls: a loop there
// that calls no function is not interrupted.
void LuaInstallWaitingInterruptHook(lua_State* L);

// Whether an error's text (its traceback after it or not) is the one those hooks raise.
bool IsLuaInterruptError(const TString& failure);

// How many times those hooks have raised "interrupted" in this process. A caller that ran a script whose
// error it does not see (logged on the way) compares it before and after, to tell a stop from a failure.
unsigned LuaInterruptsRaised();

}  // namespace TS50
