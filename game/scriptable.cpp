#include "game/scriptable.h"

#include "core/app/injected_call.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "game/game_script.h"

namespace TS50 {
namespace {

// The order in which descriptions and tables are read.
constexpr ScriptHandler kReadOrder[] = {kOnClick, kOnMouseUp, kOnMouseOver, kOnMouseEnter, kOnMouseLeave,
                                        kOnUse,   kOnDraw,    kOnVertex,    kOnPressEnded};

}  // namespace

const std::array<const char*, kScriptHandlerCount> kScriptHandlerKeys = {
    "OnClick", "OnMouseUp", "OnMouseEnter", "OnMouseLeave", "OnUse",
    "OnDraw",  "OnVertex",  "OnMouseOver",  "OnPressEnded"};

ScriptHandlerSlot::ScriptHandlerSlot() = default;
ScriptHandlerSlot::~ScriptHandlerSlot() = default;

ScriptHandlerSlot& ScriptHandlerSlot::Set(TLuaFunction* handler) {
  handler_.reset(handler);
  return *this;
}

bool ScriptHandlerSlot::IsSet() const { return handler_ != nullptr && handler_->IsFunction(); }

bool ScriptHandlerSlot::Fire() {
  if (!IsSet()) return false;
  TScript* windowScript = GetGameScript();
  if (windowScript != nullptr && windowScript->IsYielded()) {
    lua_State* L = windowScript->GetLuaState();
    if (!LuaReserve(L, 1)) return false;
    handler_->Push(L);
    // A script waiting for messages runs the handler at once; one that waits itself, or is queued for
    // later, answers too late for this event, which then goes as for an empty answer.
    if (!InjectCall(*windowScript)) return !usesResult_;
    if (usesResult_) return windowScript->PopBool();
    lua_pop(windowScript->GetLuaState(), 1);
    return true;
  }
  // The call runs on the innermost stack of the script that owns the handler's universe (the window
  // script), or on the universe's main thread; it leaves the results asked for only when it succeeds.
  TScript* owner = TScript::FromLuaState(handler_->GetState());
  lua_State* L = owner != nullptr ? owner->GetLuaState() : handler_->GetState();
  const int top = lua_gettop(L);
  handler_->Call(usesResult_ ? 1 : 0);
  bool result = !usesResult_;
  // A returned function may have started as the owner's coroutine, leaving nothing here.
  if (usesResult_ && lua_gettop(L) > top && owner != nullptr && owner->GetLuaState() == L) {
    lua_settop(L, top + 1);
    result = owner->PopBool();
  }
  lua_settop(L, top);
  return result;
}

Scriptable::~Scriptable() {
  for (int slot = kScriptHandlerCount - 1; slot >= 0; --slot) slots_[static_cast<size_t>(slot)].Clear();
}

void Scriptable::InitHandlers(TWindowStyle& style) {
  for (ScriptHandler slot : kReadOrder) {
    Handler(slot).Set(style.GetFunction(kScriptHandlerKeys[slot]));
    if (slot == kOnClick) Handler(slot).SetUsesResult(true);
  }
}

void Scriptable::SetHandlersFromTable(const TLuaTable& table) {
  for (ScriptHandler slot : kReadOrder) {
    if (slot == kOnUse) continue;
    if (TLuaFunction* handler = table.GetFunction(kScriptHandlerKeys[slot])) Handler(slot).Set(handler);
  }
}

}  // namespace TS50
