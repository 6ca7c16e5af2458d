#pragma once

#include <lua.hpp>

#include <cstddef>

#include "core/base/string.h"

namespace TS50 {

// Remembers a stack height and restores it at the end of the scope, so that
// code pushing temporaries always leaves the stack as it found it.
class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~TLuaStackGuard() { lua_settop(L_, top_); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

 private:
  lua_State* L_;
  int top_;
};

// The main thread of the Lua universe L belongs to: it lives as long as the
// universe, where a coroutine's state may be collected. Known for every
// universe a script has set up; otherwise L itself.
lua_State* LuaMainThread(lua_State* L);
// Records L as its universe's main thread (called on the main thread).
void LuaRecordMainThread(lua_State* L);

// How many calls are active on L's stack. A coroutine waiting at the height
// it yielded with reads the same depth until something runs on top of it.
int LuaCallDepth(lua_State* L);

// Conversions of the native binding; none fails and none tests the type.
// int: the number truncated toward zero and clamped to the int range; NaN,
// nil, a non-numeric string or any other type give 0.
int LuaToInt(lua_State* L, int index);
// The same saturating conversion for a number a script or a file gave: every
// such number becomes an int through it, never through a bare cast.
int LuaNumberToInt(double value);
// unsigned: truncated toward zero, clamped to the 64-bit range, low 32 bits
// kept (-1 gives 4294967295); NaN and non-numbers give 0.
unsigned LuaToUnsigned(lua_State* L, int index);
// float: the nearest float; beyond the float range an infinity of the same
// sign (the conversion itself would be undefined there).
float LuaNumberToFloat(double value);
float LuaToFloat(lua_State* L, int index);
// The string, a number's text (the slot is converted in place), else "".
TString LuaToString(lua_State* L, int index);

void LuaPushInt(lua_State* L, int value);
void LuaPushString(lua_State* L, const TString& value);

// Raw global access (no metamethods of the globals table).
void LuaGetGlobalRaw(lua_State* L, const char* name);
void LuaSetGlobalRaw(lua_State* L, const char* name);  // pops the value

// Pushes the registry's table under `name`, keyed weakly, made at its first use: for what native code keeps
// about a script's values (tables, functions) without keeping them alive.
void LuaPushWeakKeyedRegistryTable(lua_State* L, const char* name);

// Grows L's stack for `count` more values; false when it cannot.
bool LuaReserve(lua_State* L, int count);

// The machine stack the deepest nest of native calls Lua allows in one thread takes, with whatever it calls
// last: a fiber coroutine's stack holds at least this much, and native code goes on from a nest into another
// thread only with this much left (the gate below).
extern const std::size_t kLuaStateStackBytes;

// ---- The gate: every entry of native code into Lua ----
//
// Lua counts the native calls it nests per thread (lua_State), so a nest that goes on in another thread (of
// another state, or of the same one) counts afresh there, and the machine stack under both may end before
// either count does. So every call and resume native code makes goes through the functions below
// (scripts/check_lua_entries holds the program to that), and each is let in:
// - when no Lua runs below it on the machine stack in use (a call from the frame loop, a fiber coroutine's
//   start): there is no nest to go on;
// - into the thread the innermost Lua below it runs, or into a coroutine that counts on from that thread:
//   Lua counts that nest itself;
// - otherwise only with kLuaStateStackBytes of machine stack left.
// A refused entry runs nothing and fails at once with "stack overflow (no room to run another Lua thread)",
// as if the code it entered had raised that. Made during a registered native function's call
// (TLuaNativeCall), it makes the script that called the function fail with the same error once the function
// has returned; made anywhere else, it is logged ("Lua error: stack overflow ...").

// lua_pcall through the gate; a refused call leaves the message in place of the results.
int LuaProtectedCall(lua_State* L, int nargs, int nresults, int handler);
// lua_call through the gate, for a native function calling into the thread it runs on: the call's errors,
// and a refusal's, go on in L.
void LuaCall(lua_State* L, int nargs, int nresults);
// lua_resume through the gate. With a resumer the coroutine counts its native calls on from the resumer's,
// as under Lua's own coroutine.resume, and is let in as the resumer's own thread would be; without one it
// counts afresh. A refused resume leaves the coroutine as it was, with the message on its stack in place of
// the values it was given.
int LuaResume(lua_State* resumer, lua_State* coroutine, int nargs);
// Opens one of Lua's libraries in L. Its opener runs no script code, so it has no nest to make room for.
void LuaOpenLibrary(lua_State* L, lua_CFunction opener, const char* name);

// Lua at work on the machine stack in use, as the gate knows it: one record for each entry it let in and
// each registered native function being called, innermost first, each linked to the one outside it.
struct TLuaRecord {
  lua_State* thread;
  bool isNativeCall;
  bool refused;  // a native call: an entry it made was refused
  TLuaRecord* outer;
};
// Puts `records` in place of the machine stack's records and returns those: a fiber that runs Lua swaps its
// own in while it runs and out again when it yields (they stay on its stack while it waits).
TLuaRecord* LuaSwapRecords(TLuaRecord* records);

// A registered native function's call, recorded while the function runs (the binding's trampolines make
// one around every call). An entry the function makes that the gate refuses fails in it as any failed call
// does, and Return then raises Lua's stack overflow error in L, the calling script, once the function's
// own code is done and its frames have unwound in order.
class TLuaNativeCall {
 public:
  explicit TLuaNativeCall(lua_State* L);
  ~TLuaNativeCall();
  TLuaNativeCall(const TLuaNativeCall&) = delete;
  TLuaNativeCall& operator=(const TLuaNativeCall&) = delete;

  // The function's result count; the error instead when an entry it made was refused.
  int Return(int results);

 private:
  TLuaRecord record_;
};

// Native code about to make another state for a script (whose nest the new state counts afresh) asks first,
// whatever runs below it: LuaRequireRoomForAnotherState raises "stack overflow (no room to run <what>)" in
// L, the calling state, which the script may catch, when less than kLuaStateStackBytes of machine stack is
// left.
void LuaRequireRoomForAnotherState(lua_State* L, const char* what);
// The same test where no calling state is at hand to raise the error in: false, and a logged line, when
// there is no room to run `what`.
bool HasRoomForAnotherLuaState(const char* what);

// The SDK's protected call, through the gate: every run-time error goes to
// the global "_ALERT" with a traceback of the stack that raised it, so it is
// logged. Calls the function below the `nargs` values on top; returns the Lua
// status. On an error nil is left in place of the results; on a refusal, the
// gate's message.
int LuaCallWithAlert(lua_State* L, int nargs, int nresults);
// Hands an error message to "_ALERT" (protected; logged directly when the
// handler itself fails). The stack is left as it was.
void LuaAlert(lua_State* L, const TString& message);

}  // namespace TS50
