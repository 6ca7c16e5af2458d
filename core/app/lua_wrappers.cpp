#include "core/app/lua_wrappers.h"

#include <mutex>
#include <set>
#include <string>

#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/base/log.h"

namespace TS50 {

namespace {

// Table operations, written so that they work both called directly on a
// stack and as the function of a protected call.
int GetOperation(lua_State* L) {  // (t, k) -> t[k]
  lua_gettable(L, -2);
  lua_remove(L, -2);
  return 1;
}

int SetOperation(lua_State* L) {  // (t, k, v) -> nothing
  lua_settable(L, -3);
  lua_pop(L, 1);
  return 0;
}

int NextOperation(lua_State* L) {  // (t, k) -> k', v' or nothing
  if (!lua_istable(L, -2)) return luaL_error(L, "attempt to traverse a %s value", luaL_typename(L, -2));
  if (lua_next(L, -2) != 0) {
    lua_remove(L, -3);
    return 2;
  }
  lua_pop(L, 1);
  return 0;
}

// Runs `operation` on the `nargs` values on top of L, the first of which is
// the wrapped value. Indexing a plain table cannot fail, so it runs directly;
// anything with a metatable (or not a table at all) might raise an error and
// runs protected. Returns the number of results, or -1 when it failed (the
// error went to "_ALERT"; the arguments are gone either way).
int RunTableOperation(lua_State* L, lua_CFunction operation, int nargs, bool mayFailOnPlainTable) {
  const int base = lua_gettop(L) - nargs;
  const int value = base + 1;
  bool direct = !mayFailOnPlainTable && lua_type(L, value) == LUA_TTABLE;
  if (direct && lua_getmetatable(L, value) != 0) {
    lua_pop(L, 1);
    direct = false;
  }
  if (direct) {
    operation(L);
    return lua_gettop(L) - base;
  }
  lua_pushcfunction(L, operation);
  lua_insert(L, value);
  if (LuaCallWithAlert(L, nargs, LUA_MULTRET) != 0) {
    lua_settop(L, base);
    return -1;
  }
  return lua_gettop(L) - base;
}

// The registry key of a wrapper: its own address.
void PushKey(lua_State* L, const TLuaObjectWrapper* wrapper) {
  lua_pushlightuserdata(L, const_cast<TLuaObjectWrapper*>(wrapper));
}

}  // namespace

// ---- TLuaObjectWrapper ----

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : L_(LuaMainThread(L)) {
  PushKey(L, this);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::TLuaObjectWrapper(const TLuaObjectWrapper& other, int) : L_(other.L_) {
  LuaReserve(L_, 2);
  PushKey(L_, this);
  other.Push(L_);
  lua_rawset(L_, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
  LuaReserve(L_, 2);
  PushKey(L_, this);
  lua_pushnil(L_);
  lua_rawset(L_, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push(lua_State* target) const {
  PushKey(target, this);
  lua_rawget(target, LUA_REGISTRYINDEX);
}

int TLuaObjectWrapper::GetType() const {
  LuaReserve(L_, 1);
  Push(L_);
  const int type = lua_type(L_, -1);
  lua_pop(L_, 1);
  return type;
}

// ---- TLuaFunction ----

int TLuaFunction::Call(int nresults) {
  if (!IsFunction()) return 0;
  if (TScript* script = TScript::FromLuaState(L_)) {
    lua_State* target = script->GetLuaState();
    LuaReserve(target, 1);
    Push(target);
    const int status = script->RunFunction(0, nresults);
    if (status != 0) lua_pop(script->GetLuaState(), 1);  // the error value
    return status;
  }
  LuaReserve(L_, 2);
  const int top = lua_gettop(L_);
  Push(L_);
  const int status = LuaCallWithAlert(L_, 0, nresults);
  if (status != 0) lua_settop(L_, top);
  return status;
}

// ---- TLuaTable ----

bool TLuaTable::PushLookedUp() const {
  // On the main thread: table, key -> value.
  const int results = RunTableOperation(L_, &GetOperation, 2, false);
  if (results != 1) return false;
  if (lua_isnil(L_, -1)) {
    lua_pop(L_, 1);
    return false;
  }
  return true;
}

bool TLuaTable::PushFieldHere(const char* key) const {
  if (!LuaReserve(L_, 4)) return false;
  Push(L_);
  lua_pushstring(L_, key);
  return PushLookedUp();
}

bool TLuaTable::PushIndexHere(double index) const {
  if (!LuaReserve(L_, 4)) return false;
  Push(L_);
  lua_pushnumber(L_, static_cast<lua_Number>(index));
  return PushLookedUp();
}

bool TLuaTable::PushField(lua_State* target, const char* key) const {
  if (!PushFieldHere(key)) return false;
  lua_xmove(L_, target, 1);
  return true;
}

bool TLuaTable::PushIndex(lua_State* target, double index) const {
  if (!PushIndexHere(index)) return false;
  lua_xmove(L_, target, 1);
  return true;
}

TString TLuaTable::GetString(const char* key, const TString& defaultValue) const {
  TLuaStackGuard guard(L_);
  return PushFieldHere(key) ? LuaToString(L_, -1) : defaultValue;
}

TString TLuaTable::GetStringAt(double index, const TString& defaultValue) const {
  TLuaStackGuard guard(L_);
  return PushIndexHere(index) ? LuaToString(L_, -1) : defaultValue;
}

double TLuaTable::NumberOnTop(const char* key, double index, double defaultValue) const {
  if (lua_isnumber(L_, -1)) return static_cast<double>(lua_tonumber(L_, -1));
  const TString table = name_.IsEmpty() ? TString("Lua table") : name_;
  const TString field = key != nullptr ? TString(key) : TString::Format("[%g]", index);
  // Once per table and key: a table such as gShader is read on every draw.
  static std::mutex loggedLock;
  static std::set<std::string> logged;
  {
    const std::lock_guard<std::mutex> hold(loggedLock);
    if (!logged.insert(std::string(table.CStr()) + "\n" + field.CStr()).second) return defaultValue;
  }
  DebugLog(TString::Format("%s: key %s is a %s, not a number; its default %g is used", table, field,
                           luaL_typename(L_, -1), defaultValue));
  return defaultValue;
}

double TLuaTable::GetNumber(const char* key, double defaultValue) const {
  TLuaStackGuard guard(L_);
  return PushFieldHere(key) ? NumberOnTop(key, 0, defaultValue) : defaultValue;
}

double TLuaTable::GetNumberAt(double index, double defaultValue) const {
  TLuaStackGuard guard(L_);
  return PushIndexHere(index) ? NumberOnTop(nullptr, index, defaultValue) : defaultValue;
}

TLuaFunction* TLuaTable::GetFunction(const char* key) const {
  TLuaStackGuard guard(L_);
  if (!PushFieldHere(key) || !lua_isfunction(L_, -1)) return nullptr;
  return new TLuaFunction(L_);
}

TLuaTable* TLuaTable::GetTable(const char* key) const {
  TLuaStackGuard guard(L_);
  if (!PushFieldHere(key) || !lua_istable(L_, -1)) return nullptr;
  return new TLuaTable(L_);
}

TLuaTable* TLuaTable::GetTableAt(double index) const {
  TLuaStackGuard guard(L_);
  if (!PushIndexHere(index) || !lua_istable(L_, -1)) return nullptr;
  return new TLuaTable(L_);
}

// The colour {r, g, b, a} of the value on top of the main thread (left there), each entry as GetNumberAt
// reads it; the default without a table. Read on the stack, not through a wrapper, which would cost an
// allocation: items read colours on every draw.
TColor TLuaTable::ReadColorOnTop(const TColor& defaultValue) const {
  if (!lua_istable(L_, -1) || !LuaReserve(L_, 3)) return defaultValue;
  float channels[4] = {defaultValue.r, defaultValue.g, defaultValue.b, defaultValue.a};
  for (int i = 0; i < 4; ++i) {
    lua_pushvalue(L_, -1);
    lua_pushnumber(L_, i + 1);
    if (PushLookedUp()) {
      channels[i] = LuaNumberToFloat(NumberOnTop(nullptr, i + 1, channels[i]));
      lua_pop(L_, 1);
    }
  }
  return TColor(channels[0], channels[1], channels[2], channels[3]);
}

TColor TLuaTable::GetColor(const char* key, const TColor& defaultValue) const {
  const TLuaStackGuard guard(L_);
  return PushFieldHere(key) ? ReadColorOnTop(defaultValue) : defaultValue;
}

TColor TLuaTable::GetColorAt(double index, const TColor& defaultValue) const {
  const TLuaStackGuard guard(L_);
  return PushIndexHere(index) ? ReadColorOnTop(defaultValue) : defaultValue;
}

void TLuaTable::SetField(const TString& key) {
  // The value is on top of the main thread.
  Push(L_);
  LuaPushString(L_, key);
  lua_pushvalue(L_, -3);
  RunTableOperation(L_, &SetOperation, 3, false);
  lua_pop(L_, 1);
}

void TLuaTable::SetString(const TString& key, const TString& value) {
  if (!LuaReserve(L_, 5)) return;
  LuaPushString(L_, value);
  SetField(key);
}

void TLuaTable::SetNumber(const TString& key, double value) {
  if (!LuaReserve(L_, 5)) return;
  lua_pushnumber(L_, static_cast<lua_Number>(value));
  SetField(key);
}

TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper** key) const {
  TLuaStackGuard guard(L_);
  if (!LuaReserve(L_, 4)) return nullptr;
  Push(L_);
  if (*key != nullptr) {
    (*key)->Push(L_);
    delete *key;
    *key = nullptr;
  } else {
    lua_pushnil(L_);
  }
  // lua_next raises an error for a key that is not in the table.
  if (RunTableOperation(L_, &NextOperation, 2, true) != 2) return nullptr;
  TLuaObjectWrapper* value = new TLuaObjectWrapper(L_);
  *key = new TLuaObjectWrapper(L_);
  return value;
}

bool TLuaTable::DeleteLater() {
  TScript* script = TScript::FromLuaState(L_);
  if (script == nullptr) return false;
  script->AddDeferredDelete(this);
  return true;
}

// ---- argument tables of bound functions ----

TLuaTable* LuaNewTableArgument(lua_State* L, int index) {
  lua_pushvalue(L, index);
  return new TLuaTable(L);
}

void LuaReleaseTableArgument(TLuaTable* table) {
  if (!table->DeleteLater()) delete table;
}

}  // namespace TS50
