/*
 * Keeps a native target's bytes in a userdata that becomes the closure's first upvalue, where the
 * trampoline finds them on each call.
 */
#include "core/app/lua_binding.h"

namespace TS50 {

void* LuaGetBoundFunction(lua_State* L) { return lua_touserdata(L, lua_upvalueindex(1)); }

void LuaRegisterClosure(lua_State* L, const char* name, lua_CFunction trampoline, const void* block,
                        std::size_t blockSize, int extraUpvalues) {
  // Lua owns this copy, so the caller's block may be a local that dies on return.
  std::memcpy(lua_newuserdata(L, blockSize), block, blockSize);
  // The block is upvalue 1, ahead of the extra values already on the stack.
  lua_insert(L, -(extraUpvalues + 1));
  // With two extra values the block went to -3, and the closure takes three upvalues.
  lua_pushcclosure(L, trampoline, extraUpvalues + 1);
  LuaSetGlobalRaw(L, name);
}

void LuaRegisterRawFunction(lua_State* L, const char* name, lua_CFunction function, int extraUpvalues) {
  LuaRegisterClosure(L, name, &lua_binding_detail::RawTrampoline, &function, sizeof(function), extraUpvalues);
}

namespace lua_binding_detail {

int RawTrampoline(lua_State* L) {
  const auto function = ReadBlock<lua_CFunction>(L);
  return RunNativeCall(L, [&] { return function(L); });
}

}  // namespace lua_binding_detail

}  // namespace TS50
