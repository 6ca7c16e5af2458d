// The Lua face of buttons: the GetButtonName function a button's Lua command can call.
#include "core/app/lua_stack.h"
#include "core/window/button.h"

namespace TS50 {
namespace {

int GetButtonNameLua(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

}  // namespace

// The name travels as a value, never as Lua source, so any text is returned whole.
void DefineGetButtonName(lua_State* L, const TString& name) {
  lua_pushlstring(L, name.CStr(), static_cast<size_t>(name.ByteLength()));
  lua_pushcclosure(L, &GetButtonNameLua, 1);
  lua_setglobal(L, "GetButtonName");
}

}  // namespace TS50
