/*
 * Compiles Lua files into dumped chunks and shares them through the asset manager. LoadScriptCode
 * looks in the cache first; on a miss it builds a throwaway Lua state, compiles there, dumps the
 * function to bytes and closes the state, so nothing of that state outlives the call. The "lua"
 * asset kind enters by the same function, with the default module path and no error text.
 */
#include "core/app/script_code.h"

#include <lua.hpp>

#include "core/app/lua_errors.h"
#include "core/app/lua_file_loader.h"
#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/base/asset_manager.h"

namespace TS50 {

namespace {

// lua_dump hands the chunk over in pieces, so each call appends; returning 0 tells it to go on.
int AppendDump(lua_State*, const void* bytes, size_t size, void* buffer) {
  static_cast<std::string*>(buffer)->append(static_cast<const char*>(bytes), size);
  return 0;
}

// A state holding only the package library, with its module path set.
lua_State* NewCompilerState(const TString& packagePath) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return nullptr;
  LuaInstallPanicLog(L);
  LuaOpenLibrary(L, &luaopen_package, LUA_LOADLIBNAME);
  LuaGetGlobalRaw(L, LUA_LOADLIBNAME);
  LuaPushString(L, packagePath.NotEmpty() ? packagePath : TString(TScript::kDefaultPackagePath));
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
  return L;
}

}  // namespace

TScriptCode::TScriptCode(std::string bytes) : code_(std::move(bytes)) { SetLoadState(TAssetLoadState::kLoaded); }

std::shared_ptr<TScriptCode> LoadScriptCode(const TString& fileName, const TString& packagePath,
                                            TString* errorOut) {
  if (fileName.IsEmpty()) return nullptr;
  // Options do not change the code: the chunk is cached under the bare name.
  const int options = fileName.Find('?');
  // "a.lua?x=1" has its '?' at 5 and gives "a.lua".
  const TString name = options >= 0 ? fileName.Substring(0, options) : fileName;
  TAssetManager* manager = TAssetManager::GetInstance();
  if (manager != nullptr) {
    if (auto cached = AssetCast<TScriptCode>(manager->FindAsset(name))) return cached;
  }

  lua_State* L = NewCompilerState(packagePath);
  if (L == nullptr) return nullptr;
  std::shared_ptr<TScriptCode> code;
  if (LuaLoadFile(L, name) != 0) {
    // The message belongs to the state, so it is read before lua_close.
    if (errorOut != nullptr) *errorOut = LuaToString(L, -1);
  } else {
    std::string bytes;
    lua_dump(L, &AppendDump, &bytes);
    code = std::make_shared<TScriptCode>(std::move(bytes));
  }
  lua_close(L);
  // Only a success is registered, so a file that failed is compiled again at the next request.
  if (code && manager != nullptr) manager->RegisterAsset(name, code, false);
  return code;
}

void RegisterScriptCodeKind() {
  TAssetKind kind;
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return LoadScriptCode(name, "", nullptr); };
  TAssetManager::RegisterKind("lua", std::move(kind));
}

}  // namespace TS50
