// The Lua glue of the cross-sell window: the two globals that drive the window made last.
#include "core/app/lua_binding.h"
#include "core/window/xsell_window.h"

namespace TS50 {
namespace {

constexpr const char* kSetupName = "SetupXSell";
constexpr const char* kLaunchName = "LaunchGameLink";

// What the globals become once their window is gone.
void IgnoreCall() {}

}  // namespace

void BindXSellLua(lua_State* L, TXSellWindow* window) {
  LuaRegisterMember(L, kSetupName, window, &TXSellWindow::SetupXSell);
  LuaRegisterMember(L, kLaunchName, window, &TXSellWindow::LaunchGameLink);
}

void UnbindXSellLua(lua_State* L, const TXSellWindow* window) {
  // A later window may have bound them to itself: those stay.
  if (LuaGlobalIsBoundTo(L, kSetupName, window, &TXSellWindow::SetupXSell))
    LuaRegisterFunction(L, kSetupName, &IgnoreCall);
  if (LuaGlobalIsBoundTo(L, kLaunchName, window, &TXSellWindow::LaunchGameLink))
    LuaRegisterFunction(L, kLaunchName, &IgnoreCall);
}

}  // namespace TS50
