#pragma once

#include <lua.hpp>

#include "core/base/string.h"

namespace TS50 {

// Compiles a script file read through the SDK's file layer (a virtual file
// name). The chunk is named "@" + name; a first line beginning with '#' is
// skipped, its line end kept so that line numbers stay right. Precompiled
// chunks are refused: Lua does not verify them. Pushes the function and
// returns 0, or pushes an error message and returns the Lua status.
int LuaLoadFile(lua_State* L, const TString& name);

// Makes loadfile, dofile and the package searcher for Lua modules read
// through the file layer, and takes away the loading of native libraries
// (package.loadlib, and require's searchers for them).
void LuaInstallFileLoader(lua_State* L);

}  // namespace TS50
