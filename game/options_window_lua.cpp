// The Lua glue of the options window: "SaveVolumes" of the window made last.
#include "core/app/lua_binding.h"
#include "game/options_window.h"

namespace TS50 {
namespace {

constexpr char kSaveVolumes[] = "SaveVolumes";

// What the global becomes once its window is gone.
void IgnoreCall() {}

}  // namespace

void BindOptionsWindowLua(lua_State* L, TOptions* window) {
  LuaRegisterMember(L, kSaveVolumes, window, &TOptions::SaveVolumes);
}

void UnbindOptionsWindowLua(lua_State* L, const TOptions* window) {
  // A later window may have bound it to itself: that stays.
  if (LuaGlobalIsBoundTo(L, kSaveVolumes, window, &TOptions::SaveVolumes)) LuaRegisterFunction(L, kSaveVolumes, &IgnoreCall);
}

}  // namespace TS50
