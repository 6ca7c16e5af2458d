// The batch loader's Lua side: its private script state, the six native functions and the support
// library.
#include <lua.hpp>

#include <cstddef>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/app/script_place.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/graphics2d/asset_loader.h"

namespace TS50 {

// Made at build time from assetloadersupport.lua.
extern const char kAssetLoaderSupportLua[];
extern const std::size_t kAssetLoaderSupportLuaSize;

namespace {

void RegisterLoaderFunctions(lua_State* L, TAssetLoader* loader) {
  LuaRegisterMember(L, "_AddFiles", loader, &TAssetLoader::AddFiles);
  LuaRegisterMember(L, "SetFlags", loader, &TAssetLoader::SetFlags);
  LuaRegisterMember(L, "Start", loader, &TAssetLoader::Start);
  LuaRegisterMember(L, "GetNextFile", loader, &TAssetLoader::GetNextFile);
  LuaRegisterMember(L, "_StartAtlas", loader, &TAssetLoader::StartAtlas);
  LuaRegisterMember(L, "_EndAtlas", loader, &TAssetLoader::EndAtlas);
}

void RunSupportLibrary(lua_State* L) {
  const int top = lua_gettop(L);
  if (luaL_loadbuffer(L, kAssetLoaderSupportLua, kAssetLoaderSupportLuaSize, "@assetloadersupport.lua") == 0)
    LuaProtectedCall(L, 0, LUA_MULTRET, 0);
  lua_settop(L, top);
}

// Load(<global tableName>) in protected mode with "_ALERT" as the handler; false when the global is
// not a table.
bool LoadBatchTable(lua_State* L, const TString& tableName) {
  const int top = lua_gettop(L);
  LuaGetGlobalRaw(L, "_ALERT");
  const int handler = lua_gettop(L);
  LuaGetGlobalRaw(L, "Load");
  LuaGetGlobalRaw(L, tableName.CStr());
  const bool isTable = lua_istable(L, -1);
  if (isTable) LuaProtectedCall(L, 1, 0, handler);
  lua_settop(L, top);
  return isTable;
}

}  // namespace

bool TAssetLoader::RunScript(const TString& scriptFile, const TString& tableName) {
  // A batch that brings nothing is said with the place of the code that asked for it: the wait for it
  // ends at once, and the pictures it should have held are missed one by one later.
  const auto refuse = [&](const char* problem) {
    DebugLog(WithScriptPlace(TString::Format("Batch %s %s: nothing of it is loaded", scriptFile, problem)));
    return false;
  };
  if (!FileExists(scriptFile)) return refuse("not found");
  TScript script;
  lua_State* L = script.GetOwnLuaState();
  RegisterLoaderFunctions(L, this);
  RunSupportLibrary(L);
  if (!script.RunScript(scriptFile)) return refuse("did not run");
  if (tableName.NotEmpty() && !LoadBatchTable(L, tableName)) {
    return refuse(TString::Format("defines no table '%s'", tableName).CStr());
  }
  return true;
}

}  // namespace TS50
