// The Lua glue of the item methods: globals bound to the play field initialised last, and what they
// become once it is gone.
#include "core/app/lua_binding.h"
#include "game/game_window.h"

namespace TS50 {
namespace {

// Each method's Lua name and member, in binding order.
template <class Visit>
void ForEachItemMethod(Visit&& visit) {
  visit("SetUsable", &TGameWindow::SetUsable);
  visit("GetUsable", &TGameWindow::GetUsable);
  visit("ClearEvents", &TGameWindow::ClearEvents);
  visit("MovePosition", &TGameWindow::MovePosition);
  visit("SetDepth", &TGameWindow::SetDepth);
  visit("SetInFront", &TGameWindow::SetInFront);
  visit("StrikeGFX", &TGameWindow::StrikeGFX);
  visit("AttachGFX", &TGameWindow::AttachGFX);
  visit("EnableGFX", &TGameWindow::EnableGFX);
  visit("RemoveGFX", &TGameWindow::RemoveGFX);
  visit("ScriptGFX", &TGameWindow::ScriptGFX);
  visit("GetProperty", &TGameWindow::GetProperty);
  visit("GetTexture", &TGameWindow::GetTexture);
  visit("SetAngle", &TGameWindow::SetAngle);
  visit("SetScale", &TGameWindow::SetScale);
  visit("SetSize", static_cast<void (TGameWindow::*)(const TString&, int, int)>(&TGameWindow::SetSize));
  visit("SetRotateSpeed", &TGameWindow::SetRotateSpeed);
  visit("SetUsageType", &TGameWindow::SetUsageType);
  visit("SetRotatable", &TGameWindow::SetRotatable);
}

// What a method does once its play field is gone: nothing, giving the "not found" value (0, "").
template <class R, class... A>
R FindsNothing(A...) {
  return R();
}

}  // namespace

void BindItemMethods(lua_State* L, TGameWindow* window) {
  ForEachItemMethod([&](const char* name, auto member) { LuaRegisterMember(L, name, window, member); });
}

void UnbindItemMethods(lua_State* L, const TGameWindow* window) {
  ForEachItemMethod([&]<class R, class... A>(const char* name, R (TGameWindow::*member)(A...)) {
    // A later play field may have bound the name to itself: that binding stays.
    if (LuaGlobalIsBoundTo(L, name, window, member)) LuaRegisterFunction(L, name, &FindsNothing<R, A...>);
  });
}

}  // namespace TS50
