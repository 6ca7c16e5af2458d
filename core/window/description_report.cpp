/*
 * Finds where a window description was made and logs each faulty key of it once.
 * NoteDescriptionPlace stores the running code's place in a registry table under the description;
 * ReportDescriptionError later reads it back, and falls back to the place running now. A second
 * registry table holds, per description, the set of keys already reported. ReportWrongValue only
 * words the problem and passes it on.
 */
#include "core/window/description_report.h"

#include <cstring>

#include "core/app/lua_stack.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

// Registry tables keyed weakly by description: where each was made, and the keys already reported.
constexpr char kPlacesKey[] = "qmDescriptionPlaces";
constexpr char kReportedKey[] = "qmDescriptionReports";
constexpr int kQuotedLength = 40;

// Compares the full chunk name, with its leading '@' or '=', not the shortened form that
// CurrentLuaPlace prints.
bool IsLibraryCode(const lua_Debug& frame) {
  return std::strcmp(frame.source, kDescriptionLibraryChunk) == 0 ||
         std::strcmp(frame.source, kWindowConstructorChunk) == 0;
}

// The raw string field of the table at index, or "".
TString RawStringField(lua_State* L, int index, const char* field) {
  // The index must be absolute here, as in the two helpers below: the push moves what a negative
  // index would name. The raw read runs no metamethod of the description.
  lua_pushstring(L, field);
  lua_rawget(L, index);
  TString value = lua_type(L, -1) == LUA_TSTRING ? LuaToString(L, -1) : TString();
  lua_pop(L, 1);
  return value;
}

// The noted place of the table at index, or "".
TString NotedPlace(lua_State* L, int index) {
  LuaPushWeakKeyedRegistryTable(L, kPlacesKey);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  TString place = lua_type(L, -1) == LUA_TSTRING ? LuaToString(L, -1) : TString();
  lua_pop(L, 2);
  return place;
}

// Marks the key as reported for the table at index; false when it was already.
bool MarkReported(lua_State* L, int index, const TString& key) {
  LuaPushWeakKeyedRegistryTable(L, kReportedKey);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  // The first report for a description creates its key set. At the rawset the stack holds weak
  // table, set, description, set, so -4 is the weak table, and the set stays on top for the lookup
  // below.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, index);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  LuaPushString(L, key);
  lua_rawget(L, -2);
  const bool first = lua_isnil(L, -1);
  lua_pop(L, 1);
  if (first) {
    LuaPushString(L, key);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_pop(L, 2);
  return first;
}

}  // namespace

TString CurrentLuaPlace(lua_State* L) {
  lua_Debug frame;
  for (int level = 0; lua_getstack(L, level, &frame) != 0; ++level) {
    // A C function has no current line (-1), so its frame is passed over like those of the
    // library.
    if (lua_getinfo(L, "Sl", &frame) == 0 || frame.currentline <= 0 || IsLibraryCode(frame)) continue;
    return TString::Format("%s:%d", frame.short_src, frame.currentline);
  }
  return TString();
}

TString DescriptionPlace(lua_State* L, int index) {
  if (!lua_istable(L, index) || !LuaReserve(L, 3)) return TString();
  return NotedPlace(L, index < 0 ? lua_gettop(L) + index + 1 : index);
}

void NoteDescriptionPlace(lua_State* L, int index) {
  if (!lua_istable(L, index) || !LuaReserve(L, 4)) return;
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  const TString place = CurrentLuaPlace(L);
  // Without a place, nothing is written and an earlier note for the table stays.
  if (place.IsEmpty()) return;
  LuaPushWeakKeyedRegistryTable(L, kPlacesKey);
  lua_pushvalue(L, index);
  LuaPushString(L, place);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void ReportDescriptionError(lua_State* L, int index, const TString& key, const TString& problem) {
  if (!LuaReserve(L, 6)) return;
  const TLuaStackGuard guard(L);
  TString place;
  TString window = "window";
  if (lua_istable(L, index)) {
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    // Marking depends on the key alone, so a second, different problem with the same key is
    // dropped too. A value that is not a table has nowhere to keep marks and is logged each time,
    // as plain "window".
    if (!MarkReported(L, index, key)) return;
    place = NotedPlace(L, index);
    const TString type = RawStringField(L, index, "typename");
    const TString name = RawStringField(L, index, "name");
    if (type.NotEmpty()) window = type;
    window += name.NotEmpty() ? " '" + name + "'" : TString(" (no name)");
  }
  if (place.IsEmpty()) place = CurrentLuaPlace(L);
  DebugLog(TString::Format("Description error: %s%s, key '%s': %s", place.NotEmpty() ? place + ": " : TString(),
                           window, key, problem));
}

void ReportWrongValue(lua_State* L, int description, const TString& key, int value, const char* wanted,
                      const char* outcome) {
  TString shown = TString("a ") + lua_typename(L, lua_type(L, value));
  if (lua_type(L, value) == LUA_TSTRING) {
    TString text = LuaToString(L, value);
    // A text of 45 characters is shown as its first 40 followed by "..."; one of exactly 40 is
    // shown whole.
    if (text.Length() > kQuotedLength) text = text.Substring(0, kQuotedLength) + "...";
    shown = "a string (\"" + text + "\")";
  }
  ReportDescriptionError(L, description, key, TString::Format("%s where %s is wanted; %s", shown, wanted, outcome));
}

}  // namespace TS50
