#include "core/app/script.h"

#include <atomic>
#include <utility>

#include "core/app/lua_builtin.h"
#include "core/app/lua_errors.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_thread.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script_code.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"

namespace TS50 {

namespace {

// -1 until the setting has been read.
std::atomic<int> gNoJit{-1};

}  // namespace

bool IsNoJit() {
  int noJit = gNoJit.load();
  if (noJit < 0) {
    noJit = GetSettingBool("nojit") ? 1 : 0;
    gNoJit.store(noJit);
  }
  return noJit == 1;
}

void ResetNoJitSetting() { gNoJit.store(-1); }

void DisableJit(lua_State* L) {
  const TLuaStackGuard guard(L);
  LuaGetGlobalRaw(L, "jit");
  if (!lua_istable(L, -1)) return;  // no compiler to switch off
  if (luaL_loadbuffer(L, "jit.off()", 9, "Disabling LuaJIT because I don't trust it") == 0) {
    LuaProtectedCall(L, 0, 0, 0);
  }
}

// ---- construction ----

TScript::TScript(lua_State* state) : TAnimTask(nullptr), state_(state) {
  Unschedule();
  if (state_ == nullptr) {
    state_ = luaL_newstate();
    LuaInstallPanicLog(state_);
    lua_pushlightuserdata(state_, this);
    LuaSetGlobalRaw(state_, "_SCRIPT");
  }
  if (lua_pushthread(state_) == 1) {
    LuaRecordMainThread(state_);
    LuaInstallInterruptHook(state_);
  }
  lua_pop(state_, 1);
  owner_ = FromLuaState(state_);
  LuaInstallScriptGlobals(state_);
  SetPackagePath(kDefaultPackagePath);
}

TScript::TScript(TCoroutineState coroutine)
    : TAnimTask(nullptr), state_(coroutine.state), owner_(FromLuaState(coroutine.state)) {
  Unschedule();
}

TScript::~TScript() {
  if (!DeleteChild()) {
    // Only code running on the coroutine itself can get here; closing the
    // state under it would pull the ground from under that code.
    DebugLog("TScript destroyed while its coroutine runs: its Lua state is left open");
    return;
  }
  FlushDeferredDeletes();
  DeleteDeferred();
  if (state_ != nullptr) {
    LuaForgetInterruptHook(state_);
    lua_gc(state_, LUA_GCCOLLECT, 0);
    lua_close(state_);
  }
}

TScript* TScript::FromLuaState(lua_State* L) {
  LuaReserve(L, 1);
  LuaGetGlobalRaw(L, "_SCRIPT");
  // Only the script itself stores a light userdata there; a script may have
  // put a full userdata in its place, which names no script.
  TScript* script = lua_islightuserdata(L, -1) ? static_cast<TScript*>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 1);
  return script;
}

const TScript* TScript::Innermost() const {
  const TScript* script = this;
  while (script->child_ != nullptr) script = script->child_;
  return script;
}

lua_State* TScript::GetLuaState() const { return Innermost()->state_; }

bool TScript::IsYielded() const {
  const TScript* innermost = Innermost();
  if (innermost->IsThread()) return static_cast<const TLuaThread*>(innermost)->IsSuspended();
  return lua_status(innermost->state_) == LUA_YIELD;
}

int TScript::GetCallDepth() const { return LuaCallDepth(GetLuaState()); }

void TScript::SetPackagePath(const TString& path) {
  if (path == packagePath_) return;
  packagePath_ = path;
  // Set directly rather than through a compiled assignment, so that no
  // character of the path can break out of a string literal.
  const TLuaStackGuard guard(state_);
  LuaReserve(state_, 3);
  LuaGetGlobalRaw(state_, LUA_LOADLIBNAME);
  if (lua_istable(state_, -1)) {
    lua_pushliteral(state_, "path");
    LuaPushString(state_, path);
    lua_rawset(state_, -3);
  }
  if (child_ != nullptr) child_->SetPackagePath(path);
}

// ---- deferred deletes ----

void TScript::AddDeferredDelete(TLuaObjectWrapper* wrapper) { deferredDeletes_.push_back(wrapper); }

void TScript::DeleteDeferred() {
  for (TLuaObjectWrapper* wrapper : std::exchange(deferredDeletes_, {})) delete wrapper;
}

// ---- coroutines ----

TLuaThread* TScript::NewThread(int machineStackBytes) {
  TLuaThread* thread = new TLuaThread(state_, machineStackBytes);
  // The thread shares this state's globals, package path included.
  static_cast<TScript*>(thread)->packagePath_ = packagePath_;
  return thread;
}

bool TScript::DeleteChild() {
  if (child_ == nullptr) return true;
  if (child_->IsRunning()) return false;
  // Still linked while it goes, so that code it runs as it winds down sees
  // its own state as the innermost one.
  delete child_;
  child_ = nullptr;
  return true;
}

bool TScript::StartCoroutine(lua_State* L) {
  // A coroutine script does not start coroutines of its own, and the running
  // coroutine is never replaced under itself.
  if (IsThread() || !DeleteChild()) return false;
  if (!IsScheduled()) Schedule(0, kFromNow);
  child_ = NewThread(IsNoJit() ? -1 : 0);  // 0: the fiber stack Lua's deepest nest needs
  lua_xmove(L, static_cast<TScript*>(child_)->state_, 1);
  Resume(0);
  return true;
}

int TScript::Resume(int nargs) {
  FlushDeferredDeletes();
  // Without a coroutine there is nothing to resume; the state's own stack
  // is never handed to a resume.
  if (child_ == nullptr) return LUA_ERRRUN;
  const int status = child_->Resume(nargs);
  if (status != LUA_YIELD) DeleteChild();
  return status;
}

bool TScript::Animate() {
  // An update pass run from inside the coroutine, or from code running on its
  // stack above its wait, leaves it alone.
  if (child_ != nullptr && child_->IsRunning()) return true;
  if (Resume(0) != LUA_YIELD || !IsYielded()) {
    Unschedule();
    DeleteChild();
  }
  return true;
}

bool TScript::InjectFunction() {
  lua_pop(GetLuaState(), 1);
  return false;
}

// ---- running code ----

int TScript::RunFunction(int nargs, int nresults) {
  FlushDeferredDeletes();
  lua_State* L = GetLuaState();
  if (IsYielded() && nresults <= 1) {
    // A call into a suspended coroutine: package it and offer it first.
    LuaReserve(L, 2);
    LuaGetGlobalRaw(L, "GetClosure");
    lua_insert(L, -(nargs + 2));
    const int status = LuaCallWithAlert(L, nargs + 1, 1);
    if (status != 0) return status;
    const TLuaFunction closure(L);
    closure.Push(L);
    if (InjectFunction()) return 0;
    closure.Push(L);
    nargs = 0;
  }
  const int status = LuaCallWithAlert(L, nargs, nresults);
  if (status != 0) {
    if (nresults > 1) {
      DebugLog(TString::Format("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                               nresults, status));
    }
    return status;
  }
  if (nresults == 1 && !IsYielded() && lua_isfunction(L, -1)) StartCoroutine(L);
  return 0;
}

void TScript::DoLuaString(const TString& code, int length, int nresults) {
  lua_State* L = GetLuaState();
  const int top = lua_gettop(L);
  if (length < 0 || length > code.ByteLength()) length = code.ByteLength();
  const char* phase = "parsing";
  int status = luaL_loadbuffer(L, code.CStr(), static_cast<size_t>(length), code.CStr());
  if (status == 0) {
    phase = "running";
    // Asking for one result lets a chunk that returns a function start it.
    status = RunFunction(0, nresults != 0 ? nresults : 1);
    if (status == 0) {
      if (nresults == 0 && L == GetLuaState()) lua_settop(L, top);
      return;
    }
  }
  // A run-time error arrives here as nil (the handler returns nothing) and
  // has been logged already; strings are compile errors, failures of the
  // handler itself and the gate's refusals.
  if (lua_type(L, -1) == LUA_TSTRING) {
    const TString message = TString::Format("Lua Error: %s\n\twhen %s", LuaToString(L, -1), phase);
    DebugLog(TString::Format("DoLuaString %s %s", message, code));
    LuaGetGlobalRaw(L, "LuaErrorMessage");
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
    } else {
      LuaPushString(L, message);
      LuaCallWithAlert(L, 1, 0);
    }
  }
  lua_settop(L, top);
}

bool TScript::RunScript(const TString& fileName, TString* returned) {
  if (fileName.IsEmpty() || !FileExists(fileName)) return false;
  lua_State* L = GetLuaState();
  const int top = lua_gettop(L);
  TString errorText;
  const std::shared_ptr<TScriptCode> code = LoadScriptCode(fileName, packagePath_, &errorText);
  if (!code) {
    LuaAlert(L, errorText);
    return false;
  }
  if (luaL_loadbuffer(L, code->GetCode().data(), code->GetCode().size(), fileName.CStr()) != 0) {
    LuaAlert(L, errorText.NotEmpty() ? errorText : LuaToString(L, -1));
    lua_settop(L, top);
    return false;
  }
  const bool yielded = IsYielded();
  const int status = RunFunction(0, 1);
  if (status != 0) {
    DebugLog(TString::Format("Failed to run script %s: %s", fileName, LuaStatusText(status)));
    lua_settop(L, top);
    return false;
  }
  if (L == GetLuaState()) {
    // A function started as the coroutine has been taken off the stack.
    const bool started = !yielded && lua_gettop(L) == top;
    if (returned != nullptr) *returned = started ? TString("function") : TString(lua_typename(L, lua_type(L, -1)));
    lua_settop(L, top);
  } else if (returned != nullptr) {
    *returned = "function";
  }
  return true;
}

// ---- value accessors ----

TString TScript::PopString() {
  lua_State* L = GetLuaState();
  if (lua_gettop(L) == 0) return TString();
  TString value = LuaToString(L, -1);
  lua_pop(L, 1);
  return value;
}

double TScript::PopNumber() {
  lua_State* L = GetLuaState();
  if (lua_gettop(L) == 0) return 0;
  const double value = static_cast<double>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return value;
}

TColor TScript::PopColor() {
  lua_State* L = GetLuaState();
  if (lua_gettop(L) == 0) {
    DebugLog("PopColor used on an empty stack");
    return TColor();
  }
  if (!lua_istable(L, -1)) {
    DebugLog(TString::Format("PopColor used on a type that isn't a table. (type: %d)", lua_type(L, -1)));
    lua_pop(L, 1);
    return TColor();
  }
  LuaReserve(L, 1);
  float channels[4];
  for (int index = 0; index < 4; ++index) {
    lua_rawgeti(L, -1 - index, index + 1);
    channels[index] = LuaToFloat(L, -1);
  }
  lua_pop(L, 5);
  return TColor(channels[0], channels[1], channels[2], channels[3]);
}

bool TScript::PopBool() {
  lua_State* L = GetLuaState();
  const int type = lua_gettop(L) == 0 ? LUA_TNONE : lua_type(L, -1);
  switch (type) {
    case LUA_TNIL:
      lua_pop(L, 1);
      return false;
    case LUA_TBOOLEAN: {
      const bool value = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
      return value;
    }
    case LUA_TNUMBER:
      return PopNumber() != 0;  // NaN counts as true
    case LUA_TSTRING:
      DebugLog(TString::Format("PopBool used on lua string %s", PopString()));
      return false;
    default:
      DebugLog(TString::Format("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", type));
      return false;
  }
}

void TScript::SetGlobalString(const TString& name, const TString& value) {
  lua_State* L = GetLuaState();
  LuaReserve(L, 2);
  LuaPushString(L, value);
  LuaSetGlobalRaw(L, name.CStr());
}

TLuaTable* TScript::GetGlobalTable(const TString& name) {
  lua_State* L = GetLuaState();
  LuaReserve(L, 1);
  LuaGetGlobalRaw(L, name.CStr());
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  auto* table = new TLuaTable(L);
  table->SetName(name);
  return table;
}

}  // namespace TS50
