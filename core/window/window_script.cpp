#include "core/window/window_script.h"

#include <algorithm>
#include <cctype>

#include "core/app/lua_stack.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

// Type names become Lua source: only identifiers are taken.
bool IsLuaIdentifier(const TString& name) {
  const char* text = name.CStr();
  if (text[0] == '\0' || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

}  // namespace

TWindowScript::TWindowScript(lua_State* state) : TScript(state) { RegisterWindowScriptLua(*this); }

TWindowScript::~TWindowScript() { lua_gc(GetOwnLuaState(), LUA_GCCOLLECT, 0); }

void TWindowScript::ResetParentStack(TWindow* window) {
  parents_.clear();
  parents_.push_back(window);
}

void TWindowScript::ForgetWindow(TWindow* window) {
  std::replace(parents_.begin(), parents_.end(), window, static_cast<TWindow*>(nullptr));
}

void TWindowScript::RegisterWindowType(const TString& name, TWindowClassId classId) {
  if (!IsLuaIdentifier(name)) {
    DebugLog(TString::Format("RegisterWindowType: '%s' is not a Lua name", name));
    return;
  }
  lua_State* L = GetLuaState();
  const TString code = TString::Format(
      "function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n\treturn function() DoWindow( table ) end end;",
      name, name, name);
  const TLuaStackGuard guard(L);
  if (luaL_loadstring(L, code.CStr()) == 0) LuaCallWithAlert(L, 0, 0);
  windowTypes_[name] = classId;
}

TWindowClassId TWindowScript::FindWindowType(const TString& name) const {
  const auto entry = windowTypes_.find(name);
  return entry == windowTypes_.end() ? nullptr : entry->second;
}

bool TWindowScript::SetLabelLookup(bool on) {
  const bool previous = labelLookup_;
  labelLookup_ = on;
  return previous;
}

}  // namespace TS50
