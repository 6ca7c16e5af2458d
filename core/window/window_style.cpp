#include "core/window/window_style.h"

#include <algorithm>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {

namespace {

// The window script, whose conversions styles use; null without one.
TScript* GetWindowStyleScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

}  // namespace

bool TWindowStyle::PushValue(TScript& script, const TString& key) const {
  if (description_ == nullptr) return false;
  lua_State* L = description_->GetState();
  lua_State* target = script.GetLuaState();
  if (!LuaReserve(L, 4) || !LuaReserve(target, 2)) return false;
  // Tables already searched: a chain that comes back to one would never end.
  std::vector<const void*> visited;
  description_->Push(L);
  for (bool first = true;; first = false) {
    const void* identity = lua_topointer(L, -1);
    if (identity != nullptr && std::find(visited.begin(), visited.end(), identity) != visited.end()) {
      lua_pop(L, 1);
      if (!loopReported_) {
        loopReported_ = true;
        DebugLog(TString::Format("Warning: window style: the \"parent\" chain of gCurrentDefaultStyle loops; "
                                 "key '%s' not found",
                                 key));
      }
      return false;
    }
    visited.push_back(identity);
    const TLuaTable current(L);  // takes the table off the stack
    if (current.PushField(target, key.CStr())) return true;
    if (first) {
      LuaGetGlobalRaw(L, "gCurrentDefaultStyle");
    } else if (!current.PushField(L, "parent")) {
      return false;
    }
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
  }
}

double TWindowStyle::GetNumber(const TString& key, double defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? script->PopNumber() : defaultValue;
}

int TWindowStyle::GetInt(const TString& key, int defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  lua_State* L = script->GetLuaState();
  const TLuaStackGuard guard(L);
  if (!PushValue(*script, key)) return defaultValue;
  return LuaToInt(L, -1);
}

TString TWindowStyle::GetString(const TString& key, const TString& defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? script->PopString() : defaultValue;
}

TColor TWindowStyle::GetColor(const TString& key, const TColor& defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? script->PopColor() : defaultValue;
}

bool TWindowStyle::GetBool(const TString& key, bool defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? script->PopBool() : defaultValue;
}

TLuaTable* TWindowStyle::GetTable(const TString& key) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return nullptr;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? new TLuaTable(script->GetLuaState()) : nullptr;
}

TLuaFunction* TWindowStyle::GetFunction(const TString& key) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return nullptr;
  const TLuaStackGuard guard(script->GetLuaState());
  return PushValue(*script, key) ? new TLuaFunction(script->GetLuaState()) : nullptr;
}

}  // namespace TS50
