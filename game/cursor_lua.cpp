// The Lua glue of the cursor object.
#include "core/app/lua_binding.h"
#include "game/cursor.h"

namespace TS50 {

void BindCursorLua(lua_State* L) {
  Cursor* cursor = Cursor::GetInstance();
  LuaRegisterMember(L, "SetCursor", cursor, &Cursor::SetCursor);
  LuaRegisterMember(L, "SetCursorAnimation", cursor, &Cursor::SetCursorAnimation);
  LuaRegisterMember(L, "ShowCursor", cursor, &Cursor::ShowCursor);
  LuaRegisterMember(L, "SetCursorAlpha", cursor, &Cursor::SetCursorAlpha);
}

}  // namespace TS50
