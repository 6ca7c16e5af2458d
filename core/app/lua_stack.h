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

// Grows L's stack for `count` more values; false when it cannot.
bool LuaReserve(lua_State* L, int count);

// The machine stack the deepest nest of native calls Lua allows in one state takes, with whatever it calls
// last: a fiber coroutine's stack holds at least this much, and another state is entered only with this
// much left (see LuaRequireRoomForAnotherState).
extern const std::size_t kLuaStateStackBytes;

// Lua counts the native calls it nests per state, so a nest that goes on into another state counts from
// that state's own level there: native code about to run another state for a script calls this first. It
// raises "stack overflow (no room to run <what>)" in L, the calling state, which the script may catch,
// when less than kLuaStateStackBytes of machine stack is left; then no nest, however it goes on in the
// other state, reaches the end of the stack.
void LuaRequireRoomForAnotherState(lua_State* L, const char* what);
// The same test where no calling state is at hand to raise the error in: false, and a logged line, when
// there is no room to run `what`.
bool HasRoomForAnotherLuaState(const char* what);

// The SDK's protected call: every run-time error goes to the global "_ALERT"
// with a traceback of the stack that raised it, so it is logged. Calls the
// function below the `nargs` values on top; returns the Lua status. On an
// error nil is left in place of the results.
int LuaCallWithAlert(lua_State* L, int nargs, int nresults);
// Hands an error message to "_ALERT" (protected; logged directly when the
// handler itself fails). The stack is left as it was.
void LuaAlert(lua_State* L, const TString& message);

}  // namespace TS50
