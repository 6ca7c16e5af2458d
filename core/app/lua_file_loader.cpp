/*
 * Loads Lua scripts by file name through the file layer, for native code and for the scripts
 * themselves. LuaLoadFile reads and compiles one file; loadfile, dofile and the searcher used by
 * require all go through it and differ in how they report a failure. LuaInstallFileLoader puts
 * these into a state, and its package part takes effect only once the package library is open.
 */
#include "core/app/lua_file_loader.h"

#include <climits>
#include <string>

#include "core/app/lua_stack.h"
#include "core/base/file.h"
#include "core/base/file_read.h"

namespace TS50 {

namespace {

int LoadFile(lua_State* L) {
  const TString name = luaL_checkstring(L, 1);
  if (LuaLoadFile(L, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;  // nil, message
}

int DoFile(lua_State* L) {
  const TString name = luaL_checkstring(L, 1);
  // Counted before the chunk is pushed, so dofile's own arguments are left out: with one argument
  // and two results the top is 3, and 3 - 1 = 2 are returned.
  const int base = lua_gettop(L);
  if (LuaLoadFile(L, name) != 0) return lua_error(L);
  LuaCall(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// The searcher for Lua modules: the first name made from a template of
// package.path that exists in the file layer.
int SearchLuaModule(lua_State* L) {
  const TString module = luaL_checkstring(L, 1);
  TString relative = module;
  relative.Replace(".", "/", kAll);
  LuaGetGlobalRaw(L, "package");
  TString path;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "path");
    path = LuaToString(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  TString notFound;
  int start = 0;
  // "<=" lets the piece after the last ';' be handled even when empty; an empty path gives one
  // empty piece and ends.
  while (start <= path.Length()) {
    int end = path.Find(';', kNoFlags, start);
    if (end < 0) end = path.Length();
    TString candidate = path.Substring(start, end - start);
    start = end + 1;
    if (candidate.IsEmpty()) continue;
    candidate.Replace("?", relative, kAll);
    if (!FileExists(candidate)) {
      notFound += TString::Format("\n\tno file '%s'", candidate);
      continue;
    }
    // A file that exists but does not compile ends the search with an error; later templates are
    // not tried.
    if (LuaLoadFile(L, candidate) != 0) {
      return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", module.CStr(), candidate.CStr(),
                        lua_tostring(L, -1));
    }
    return 1;
  }
  // A string instead of a function tells require to go on, and it adds the text to its "not found"
  // error.
  LuaPushString(L, notFound);
  return 1;
}

}  // namespace

int LuaLoadFile(lua_State* L, const TString& name) {
  const TString chunkName = "@" + name;
  std::string bytes;
  if (!ReadWholeFile(name, &bytes, kMaxWholeFileBytes)) {
    lua_pushfstring(L, "cannot read %s", name.CStr());
    return LUA_ERRFILE;
  }
  std::size_t start = 0;
  if (!bytes.empty() && bytes[0] == '#') {
    start = bytes.find('\n');
    if (start == std::string::npos) start = bytes.size();
  }
  // Lua chooses between binary and text by the first byte alone. After a skipped '#' line that
  // byte is the newline, so the rest is read as text.
  if (start < bytes.size() && bytes[start] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: precompiled chunks are not accepted", name.CStr());
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, bytes.data() + start, bytes.size() - start, chunkName.CStr());
}

void LuaInstallFileLoader(lua_State* L) {
  lua_pushcfunction(L, &LoadFile);
  LuaSetGlobalRaw(L, "loadfile");
  lua_pushcfunction(L, &DoFile);
  LuaSetGlobalRaw(L, "dofile");
  LuaGetGlobalRaw(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      lua_pushcfunction(L, &SearchLuaModule);
      // Slot 1, the package.preload searcher, stays. The nil in slot 3 is where require stops
      // looking.
      lua_rawseti(L, -2, 2);
      // No native library is loaded for a script: one would bring what the states leave out (the debug
      // library's setmetatable, and with it finalisers the collector runs past every protection).
      for (const int nativeSearcher : {3, 4}) {
        lua_pushnil(L);
        lua_rawseti(L, -2, nativeSearcher);
      }
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
  }
  lua_pop(L, 1);
}

}  // namespace TS50
