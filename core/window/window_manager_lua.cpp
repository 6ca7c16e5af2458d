// The window manager's Lua functions.
#include "core/app/lua_binding.h"
#include "core/window/window_manager.h"

namespace TS50 {

void RegisterWindowManagerLua(TWindowManager& manager, lua_State* L) {
  LuaRegisterMember(L, "SetTopModalOnly", &manager, &TWindowManager::SetTopModalOnly);
  LuaRegisterMember(L, "DoPopModal", &manager, &TWindowManager::DoPopModal);
}

}  // namespace TS50
