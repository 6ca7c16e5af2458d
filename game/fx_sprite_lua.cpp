// The Lua side of effect sprites: the globals each effect's particle script gets besides its members.
#include <new>

#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "game/fx_sprite.h"

namespace TS50 {

namespace {

using TSpriteRef = std::weak_ptr<TSprite>;

// The metatable of the userdata that holds a closure's weak reference; its __gc ends the reference.
constexpr const char* kSpriteRefMetatable = "TFxSprite.ref";

int CollectSpriteRef(lua_State* L) {
  if (auto* ref = static_cast<TSpriteRef*>(lua_touserdata(L, 1))) ref->~TSpriteRef();
  return 0;
}

void PushSpriteRef(lua_State* L, TSpriteRef ref) {
  new (lua_newuserdata(L, sizeof(TSpriteRef))) TSpriteRef(std::move(ref));
  if (luaL_newmetatable(L, kSpriteRefMetatable)) {
    lua_pushcfunction(L, &CollectSpriteRef);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
}

// The field of the table at index 1 as a number, or the default when it is missing or not a number.
double NumberField(lua_State* L, const char* key, double defaultValue) {
  if (!lua_istable(L, 1)) return defaultValue;
  const TLuaStackGuard guard(L);
  lua_getfield(L, 1, key);
  return lua_isnumber(L, -1) ? static_cast<double>(lua_tonumber(L, -1)) : defaultValue;
}

}  // namespace

void TFxSprite::BindScriptGlobals() {
  lua_State* L = particles_.GetScript()->GetOwnLuaState();
  PushSpriteRef(L, weak_from_this());
  lua_pushcclosure(L, &TFxSprite::LuaCreateFx, 1);
  LuaSetGlobalRaw(L, "CreateFx");
  lua_pushlightuserdata(L, this);
  LuaSetGlobalRaw(L, "gParent");
}

void TFxSprite::PublishTexture(const TString& texture) { particles_.GetScript()->SetGlobalString("dTexture", texture); }

// CreateFx{x = 0, y = 0, layer = 0, spec = ""}: a child effect of the calling effect.
int TFxSprite::LuaCreateFx(lua_State* L) {
  LuaRequireRoomForAnotherState(L, "an effect");
  std::shared_ptr<TFxSprite> parent;
  if (GetSettingBool("lpsonescript")) {
    // Every effect shares the global, so the closure may name any of them: serve the one running.
    parent = GetRunningEffect();
  } else if (const auto* ref = static_cast<const TSpriteRef*>(lua_touserdata(L, lua_upvalueindex(1)))) {
    parent = std::static_pointer_cast<TFxSprite>(ref->lock());
  }
  if (!parent) {
    DebugLog("CreateFx: the effect that called it is gone; no child made");
    return 0;
  }
  const TVec2 position(LuaNumberToFloat(NumberField(L, "x", 0.0)), LuaNumberToFloat(NumberField(L, "y", 0.0)));
  int layer = 0;
  TString spec;
  if (lua_istable(L, 1)) {
    const TLuaStackGuard guard(L);
    lua_getfield(L, 1, "layer");
    if (lua_isnumber(L, -1)) layer = LuaToInt(L, -1);
    lua_getfield(L, 1, "spec");
    if (lua_isstring(L, -1)) spec = LuaToString(L, -1);
  }
  parent->CreateChild(position, layer, spec);
  return 0;
}

}  // namespace TS50
