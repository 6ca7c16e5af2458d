#pragma once

#include <lua.hpp>

namespace TS50 {

// What every script state holds: the libraries (base with coroutine,
// "package", "table", "string"), a coroutine.yield that waits on fibers, the
// file functions reading through the SDK's file layer, the globals "_ALERT",
// "_AlertWithTraceback" (the message handler for xpcall that logs an error with its traceback),
// "DebugOut" (writes its text to the debug log) and "toparams", and the built-in Lua functions "DumpTable",
// "Dumptable", "_Internal_DumpEntry", "_Internal_DumpTable" and "GetClosure".
void LuaInstallScriptGlobals(lua_State* L);

}  // namespace TS50
