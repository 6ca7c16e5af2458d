// The Lua face of window messages: a full userdata holding one TMessage pointer, with the metatable
// kept in the registry under "qmMessageMetatable".
#include <lua.hpp>

#include <string_view>

#include "core/app/lua_stack.h"
#include "core/window/message.h"

namespace TS50 {
namespace {

constexpr char kMessageMetatable[] = "qmMessageMetatable";

// The pointer slot of a message userdata at `index`; null for any other value, so that no other kind
// of userdata is ever read as a message.
TMessage** MessageSlot(lua_State* L, int index) {
  void* data = lua_touserdata(L, index);
  if (data == nullptr || lua_islightuserdata(L, index) || lua_getmetatable(L, index) == 0) return nullptr;
  lua_getfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
  const bool isMessage = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return isMessage ? static_cast<TMessage**>(data) : nullptr;
}

// __index(userdata, key): "type" and "name"; nil for other keys; nothing for an emptied userdata.
int MessageIndex(lua_State* L) {
  TMessage* message = ToMessage(L, 1);
  if (message == nullptr) return 0;
  const char* key = lua_tostring(L, 2);
  if (key != nullptr && std::string_view(key) == "type") {
    lua_pushnumber(L, message->GetType());
  } else if (key != nullptr && std::string_view(key) == "name") {
    lua_pushstring(L, message->GetName().CStr());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// __gc(userdata): deletes the message. The slot is emptied, so that a second call deletes nothing.
int MessageCollect(lua_State* L) {
  TMessage** slot = MessageSlot(L, 1);
  if (slot != nullptr) {
    delete *slot;
    *slot = nullptr;
  }
  return 0;
}

}  // namespace

TMessage* ToMessage(lua_State* L, int index) {
  TMessage** slot = MessageSlot(L, index);
  return slot != nullptr ? *slot : nullptr;
}

void PushMessageUserdata(lua_State* L, TMessage* message) {
  if (message != nullptr) message->SetTarget(nullptr);
  auto** slot = static_cast<TMessage**>(lua_newuserdata(L, sizeof(TMessage*)));
  *slot = message;
  lua_getfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
  lua_setmetatable(L, -2);
}

void RegisterMessageMetatable(lua_State* L) {
  lua_newtable(L);
  lua_pushcfunction(L, &MessageCollect);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &MessageIndex);
  lua_setfield(L, -2, "__index");
  // Kept from scripts: a __gc of theirs would run from the collector, past every protection.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
}

TMessage* TLuaMessage::GetMessage() const {
  const TLuaStackGuard guard(L_);
  Push(L_);
  return ToMessage(L_, -1);
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L) : TLuaMessageWrapper(L, ToMessage(L, -1)) {}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L, TMessage* inner)
    : TMessage(inner != nullptr ? inner->GetType() : kGeneric, inner != nullptr ? inner->GetName() : TString(),
               inner != nullptr ? inner->GetTarget() : nullptr),
      luaMessage_(L) {}

}  // namespace TS50
