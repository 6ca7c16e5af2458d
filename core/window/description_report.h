// Reports about window descriptions that say where the mistake is: the dialog file and line that made
// the description (noted when its constructor ran, else the Lua code running now), the window's type
// and name, and the key. Every report is logged as
//   Description error: <file>:<line>: <type> '<name>', key '<key>': <problem>
// once per description and key. Main thread only.
#pragma once

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

// The chunk names of the window-description library and of the window constructors: code there is
// never the place of a mistake, the code that called it is. Tracebacks show them as "screeninit.lua"
// and "window constructor".
constexpr char kDescriptionLibraryChunk[] = "@screeninit.lua";
constexpr char kWindowConstructorChunk[] = "=window constructor";

// The place of the Lua code running on L: "file:line" of the innermost frame that has a line and is
// not in the library or a constructor; "" when there is none.
TString CurrentLuaPlace(lua_State* L);

// Remembers the running code's place for the description table at `index` of L (a constructor calls
// it). The memory holds the table weakly.
void NoteDescriptionPlace(lua_State* L, int index);
// The place noted for the description table at `index` of L; "" when none was.
TString DescriptionPlace(lua_State* L, int index);

// Logs the problem with the key of the description table at `index` of L, unless that key of that
// description was reported already.
void ReportDescriptionError(lua_State* L, int index, const TString& key, const TString& problem);

// The report of a value of the wrong kind, at `index` of L: '<value> where <wanted> is wanted; <outcome>',
// the value a string quoted (cut after 40 characters), else "a" and its Lua type.
void ReportWrongValue(lua_State* L, int description, const TString& key, int value, const char* wanted,
                      const char* outcome);

}  // namespace TS50
