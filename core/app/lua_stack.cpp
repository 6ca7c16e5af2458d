#include "core/app/lua_stack.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/app/lua_errors.h"
#include "core/base/log.h"
#include "sys/os/fiber.h"
#include "sys/os/machine_stack.h"

namespace TS50 {

namespace {

// The registry key of the main thread: the address of this object.
const char kMainThreadKey = 0;

template <class T>
T TruncateClamped(double value) {
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
  // The top of a 64-bit T rounds up to 2^63 as a double, so ">=" is what
  // keeps every out-of-range value away from the cast.
  constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
  if (std::isnan(value)) return 0;
  if (value <= kLow) return std::numeric_limits<T>::min();
  if (value >= kHigh) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

}  // namespace

lua_State* LuaMainThread(lua_State* L) {
  LuaReserve(L, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kMainThreadKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main != nullptr ? main : L;
}

void LuaRecordMainThread(lua_State* L) {
  LuaReserve(L, 2);
  lua_pushlightuserdata(L, const_cast<char*>(&kMainThreadKey));
  lua_pushthread(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int LuaCallDepth(lua_State* L) {
  lua_Debug record;
  // Doubling, then halving: lua_getstack walks the frames up to the level.
  int known = 0;  // a level that exists, or 0
  int step = 1;
  while (lua_getstack(L, known + step - 1, &record) != 0) {
    known += step;
    step *= 2;
  }
  for (step /= 2; step > 0; step /= 2) {
    if (lua_getstack(L, known + step - 1, &record) != 0) known += step;
  }
  return known;
}

int LuaToInt(lua_State* L, int index) { return LuaNumberToInt(static_cast<double>(lua_tonumber(L, index))); }

int LuaNumberToInt(double value) { return TruncateClamped<int32_t>(value); }

unsigned LuaToUnsigned(lua_State* L, int index) {
  return static_cast<uint32_t>(TruncateClamped<int64_t>(static_cast<double>(lua_tonumber(L, index))));
}

float LuaNumberToFloat(double value) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

float LuaToFloat(lua_State* L, int index) { return LuaNumberToFloat(static_cast<double>(lua_tonumber(L, index))); }

TString LuaToString(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return text != nullptr ? TString(text, static_cast<int>(length)) : TString();
}

void LuaPushInt(lua_State* L, int value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void LuaPushString(lua_State* L, const TString& value) {
  lua_pushlstring(L, value.CStr(), static_cast<size_t>(value.ByteLength()));
}

void LuaGetGlobalRaw(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

void LuaSetGlobalRaw(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void LuaPushWeakKeyedRegistryTable(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, name);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

bool LuaReserve(lua_State* L, int count) { return lua_checkstack(L, count) != 0; }

// Lua raises "C stack overflow" at LUAI_MAXCCALLS levels, but an error handler runs where the error was
// raised, before anything unwinds, and may nest on until LUAI_MAXCCALLS + LUAI_MAXCCALLS / 8 levels before
// Lua gives up with "error in error handling". The heaviest level is a library function that holds a
// luaL_Buffer while it calls back into the script (string.gsub with a function): 9.2 KB a level, measured
// with and without the address sanitizer (Lua's frames are the same in both), where the SDK's own
// functions that call back take under 6 KB; a level is given LUAL_BUFFERSIZE and 4 KB more. Below the
// deepest level whatever the handler calls last gets a whole stack of an ordinary fiber. In all some
// 2.9 MB, of which the deepest nest measured uses 2.06 MB.
const std::size_t kLuaStateStackBytes =
    (LUAI_MAXCCALLS + LUAI_MAXCCALLS / 8) * (LUAL_BUFFERSIZE + 4096) + TFiber::kDefaultStackBytes;

namespace {

// The records of the machine stack in use (see TLuaRecord).
thread_local TLuaRecord* gInnermostRecord = nullptr;

// What the gate's refusals say they had no room to run.
constexpr char kAnotherThread[] = "another Lua thread";

TString NoRoomMessage(const char* what) { return TString::Format("stack overflow (no room to run %s)", what); }

void LogNoRoom(const char* what) { DebugLog(TString::Format("Lua error: %s", NoRoomMessage(what))); }

bool HasRoomForANest() { return MachineStackLeft() >= kLuaStateStackBytes; }

// One entry into `thread` at the gate, recorded while it lasts when it is let in. `countsFrom`: the thread
// whose count the entered one goes on with (itself, unless a resume says otherwise).
class TEntry {
 public:
  TEntry(lua_State* thread, const lua_State* countsFrom)
      : record_{thread, false, false, gInnermostRecord},
        allowed_(record_.outer == nullptr || record_.outer->thread == countsFrom || HasRoomForANest()) {
    if (allowed_) gInnermostRecord = &record_;
  }
  explicit TEntry(lua_State* thread) : TEntry(thread, thread) {}
  ~TEntry() {
    if (allowed_) gInnermostRecord = record_.outer;
  }
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;

  bool IsAllowed() const { return allowed_; }

  // Puts the refusal's message on L's stack in place of the values the entry was given (a call's function
  // and arguments, a resume's values) and reports the refusal: to the native call it was made in, to
  // raise there, or else to the log.
  void Refuse(lua_State* L, int values) const {
    lua_pop(L, values);
    LuaPushString(L, NoRoomMessage(kAnotherThread));
    TLuaRecord* innermost = record_.outer;
    if (innermost->isNativeCall) {
      innermost->refused = true;
    } else {
      LogNoRoom(kAnotherThread);
    }
  }

 private:
  TLuaRecord record_;
  const bool allowed_;
};

// The registry key of the universe's error handler: pushing the C function anew would make a closure (an
// allocation) on every protected call.
char gAlertHandlerKey;

void PushAlertHandler(lua_State* L) {
  LuaReserve(L, 3);
  lua_pushlightuserdata(L, &gAlertHandlerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_tocfunction(L, -1) == &LuaAlertWithTraceback) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, &LuaAlertWithTraceback);
  lua_pushlightuserdata(L, &gAlertHandlerKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

int LuaProtectedCall(lua_State* L, int nargs, int nresults, int handler) {
  const TEntry entry(L);
  if (entry.IsAllowed()) return lua_pcall(L, nargs, nresults, handler);
  entry.Refuse(L, nargs + 1);
  return LUA_ERRRUN;
}

void LuaCall(lua_State* L, int nargs, int nresults) {
  const TEntry entry(L);
  if (!entry.IsAllowed()) {
    entry.Refuse(L, nargs + 1);
    lua_error(L);
  }
  lua_call(L, nargs, nresults);
}

int LuaResume(lua_State* resumer, lua_State* coroutine, int nargs) {
  const TEntry entry(coroutine, resumer != nullptr ? resumer : coroutine);
  if (!entry.IsAllowed()) {
    entry.Refuse(coroutine, nargs);
    return LUA_ERRRUN;
  }
  if (resumer != nullptr) lua_setlevel(resumer, coroutine);
  return lua_resume(coroutine, nargs);
}

void LuaOpenLibrary(lua_State* L, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

TLuaRecord* LuaSwapRecords(TLuaRecord* records) { return std::exchange(gInnermostRecord, records); }

TLuaNativeCall::TLuaNativeCall(lua_State* L) : record_{L, true, false, gInnermostRecord} {
  gInnermostRecord = &record_;
}

TLuaNativeCall::~TLuaNativeCall() { gInnermostRecord = record_.outer; }

int TLuaNativeCall::Return(int results) {
  if (!record_.refused) return results;
  return luaL_error(record_.thread, "%s", NoRoomMessage(kAnotherThread).CStr());
}

void LuaRequireRoomForAnotherState(lua_State* L, const char* what) {
  if (!HasRoomForANest()) luaL_error(L, "%s", NoRoomMessage(what).CStr());
}

bool HasRoomForAnotherLuaState(const char* what) {
  if (HasRoomForANest()) return true;
  LogNoRoom(what);
  return false;
}

int LuaCallWithAlert(lua_State* L, int nargs, int nresults) {
  const int handler = lua_gettop(L) - nargs;
  PushAlertHandler(L);
  lua_insert(L, handler);
  const int status = LuaProtectedCall(L, nargs, nresults, handler);
  lua_remove(L, handler);
  return status;
}

void LuaAlert(lua_State* L, const TString& message) {
  const int top = lua_gettop(L);
  LuaReserve(L, 2);
  LuaGetGlobalRaw(L, "_ALERT");
  LuaPushString(L, message);
  // Protected: a script may have replaced the handler with anything.
  if (LuaProtectedCall(L, 1, 0, 0) != 0) DebugLog(TString::Format("Lua error: %s", message));
  lua_settop(L, top);
}

}  // namespace TS50
