/*
 * Reads typed values out of a window's Lua description. A typed getter fetches the window script,
 * guards its stack, has PushValue search the description and then the default styles, lets
 * CheckValue report a value of the wrong type, and converts what lies on top of the stack. The
 * search runs on the description's own Lua state while the value found goes to the script's state,
 * so the code balances two stacks. The problem reports push the description as well, so that the
 * message can say where it was written.
 */
#include "core/window/window_style.h"

#include <algorithm>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/window/description_report.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {

namespace {

// The window script, whose conversions styles use and which remembers what was reported; null
// without one.
TWindowScript* GetWindowStyleScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

}  // namespace

bool TWindowStyle::PushValue(TScript& script, const TString& key) const {
  // Recorded before the search, so a key counts as asked for even when it is not found. A getter
  // that has no script returns earlier and records nothing.
  askedKeys_.insert(key.CStr());
  if (description_ == nullptr) return false;
  lua_State* L = description_->GetState();
  lua_State* target = script.GetLuaState();
  // Room is reserved on both stacks before anything is pushed; a failure here looks to the getter
  // like a key that was not found.
  if (!LuaReserve(L, 4) || !LuaReserve(target, 2)) return false;
  // Tables already searched: a chain that comes back to one would never end.
  std::vector<const void*> visited;
  description_->Push(L);
  // With a description D, a default style S and S's parent P, the tables are searched in the order
  // D, S, P. If P has no parent the search ends there; if P names S as its parent, S is met a
  // second time and the loop is reported.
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
    // The value goes straight to the script's stack, while the tables of the chain pass over L and
    // are taken off again.
    if (current.PushField(target, key.CStr())) return true;
    if (first) {
      LuaGetGlobalRaw(L, "gCurrentDefaultStyle");
    } else if (!current.PushField(L, "parent")) {
      return false;
    }
    // A global or a "parent" that is not a table ends the chain; it is popped so that L is left as
    // it was.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
  }
}

// Call this only after PushValue has succeeded: that puts the value on top of the stack and also
// proves that description_ is not null. The value stays in place for the getter to convert.
bool TWindowStyle::CheckValue(TScript& script, const TString& key, TValueKind kind, const char* outcome) const {
  lua_State* L = script.GetLuaState();
  const int type = lua_type(L, -1);
  // Indexed by TValueKind, so the order must follow the enum.
  static constexpr const char* kWanted[] = {"a number", "a string", "a boolean", "a table", "a function"};
  bool wanted = false;
  switch (kind) {
    case kNumberValue:
      wanted = lua_isnumber(L, -1) != 0;  // numeric strings convert
      break;
    case kStringValue:
      // Tested by type, with numbers let through because Lua turns them into text.
      wanted = type == LUA_TSTRING || type == LUA_TNUMBER;
      break;
    case kBoolValue:
      wanted = type == LUA_TBOOLEAN || type == LUA_TNUMBER;
      break;
    case kTableValue:
      wanted = type == LUA_TTABLE;
      break;
    case kFunctionValue:
      wanted = type == LUA_TFUNCTION;
      break;
  }
  // Without room for the description the mismatch goes unreported, but the answer is still false.
  if (wanted || !LuaReserve(L, 1)) return wanted;
  description_->Push(L);
  // The description just pushed is at -1, which moves the value under test down to -2.
  ReportWrongValue(L, -1, key, -2, kWanted[kind], outcome);
  lua_pop(L, 1);
  return false;
}

double TWindowStyle::GetNumber(const TString& key, double defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  // The guard's destructor runs after the return value has been computed, so the value is still on
  // the stack while it is converted.
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return defaultValue;
  // The result can be ignored because the conversion itself gives 0 for a wrong type: the string
  // "12" reads as 12, a table is reported and reads as 0.
  CheckValue(*script, key, kNumberValue, "0 is used");
  return script->PopNumber();
}

int TWindowStyle::GetInt(const TString& key, int defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  lua_State* L = script->GetLuaState();
  const TLuaStackGuard guard(L);
  if (!PushValue(*script, key)) return defaultValue;
  CheckValue(*script, key, kNumberValue, "0 is used");
  // 2.9 gives 2 and -2.9 gives -2. A plain cast would be undefined for a number outside the int
  // range, hence the helper.
  return LuaToInt(L, -1);
}

TString TWindowStyle::GetString(const TString& key, const TString& defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return defaultValue;
  // On a mismatch the value is not popped here; the guard removes it.
  return CheckValue(*script, key, kStringValue, "\"\" is used") ? script->PopString() : TString();
}

TColor TWindowStyle::GetColor(const TString& key, const TColor& defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return defaultValue;
  return CheckValue(*script, key, kTableValue, "a zero colour is used") ? script->PopColor() : TColor();
}

bool TWindowStyle::GetBool(const TString& key, bool defaultValue) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return defaultValue;
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return defaultValue;
  // The short circuit skips the conversion for a wrong type, so the result is false whatever the
  // value holds.
  return CheckValue(*script, key, kBoolValue, "false is used") && script->PopBool();
}

bool TWindowStyle::IsBool(const TString& key) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return false;
  const TLuaStackGuard guard(script->GetLuaState());
  // Looks at the type directly instead of using CheckValue, so nothing is reported. A number,
  // which GetBool accepts, gives false here.
  return PushValue(*script, key) && lua_type(script->GetLuaState(), -1) == LUA_TBOOLEAN;
}

TLuaTable* TWindowStyle::GetTable(const TString& key) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return nullptr;
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return nullptr;
  CheckValue(*script, key, kTableValue, "it is ignored");
  // A result that is not null means that the key was found, not that it holds a table: a wrong
  // type is reported and wrapped all the same.
  return new TLuaTable(script->GetLuaState());
}

TLuaFunction* TWindowStyle::GetFunction(const TString& key) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return nullptr;
  const TLuaStackGuard guard(script->GetLuaState());
  if (!PushValue(*script, key)) return nullptr;
  CheckValue(*script, key, kFunctionValue, "it is ignored");
  return new TLuaFunction(script->GetLuaState());
}

void TWindowStyle::ReportMissingImage(const TString& key, const TString& image) const {
  TWindowScript* script = GetWindowStyleScript();
  // The script remembers the names it is asked about, so that test comes last, when only a repeat
  // can still stop the report.
  if (image.IsEmpty() || script == nullptr || !script->IsFirstMissingImage(image)) return;
  ReportProblem(key, TString::Format("no image file for '%s'", image));
}

void TWindowStyle::ReportMissingSound(const TString& key, const TString& sound) const {
  TWindowScript* script = GetWindowStyleScript();
  if (sound.IsEmpty() || script == nullptr || !script->IsFirstMissingSound(sound)) return;
  ReportProblem(key, TString::Format("no sound file for '%s'", sound));
}

TString TWindowStyle::GetPlace() const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr || description_ == nullptr) return TString();
  lua_State* L = script->GetLuaState();
  const TLuaStackGuard guard(L);
  if (!LuaReserve(L, 1)) return TString();
  description_->Push(L);
  return DescriptionPlace(L, -1);
}

void TWindowStyle::ReportProblem(const TString& key, const TString& problem) const {
  TScript* script = GetWindowStyleScript();
  if (script == nullptr) return;
  lua_State* L = script->GetLuaState();
  const TLuaStackGuard guard(L);
  if (!LuaReserve(L, 1)) return;
  if (description_ != nullptr) {
    description_->Push(L);
  } else {
    // Nil takes the description's place, so that index -1 is valid in both cases.
    lua_pushnil(L);
  }
  ReportDescriptionError(L, -1, key, problem);
}

}  // namespace TS50
