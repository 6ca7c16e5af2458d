/*
 * Collects the string keys of a description table, sorts them so reports come in a stable order,
 * and reports each one that LookalikeKey matches to a known key.
 */
#include "core/window/description_keys.h"

#include <algorithm>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/base/lookalike_key.h"
#include "core/window/description_report.h"

namespace TS50 {

void ReportLookalikeKeys(lua_State* L, int index, const TString& type, const std::set<std::string>& known) {
  if (!lua_istable(L, index) || !LuaReserve(L, 3)) return;
  const TLuaStackGuard guard(L);
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Dropping the value leaves the key on top, where lua_next needs it. The type test comes
    // before lua_tostring, which would turn a number key into a string in place and break the
    // walk.
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -1));
  }
  std::sort(keys.begin(), keys.end());  // the table's order is no order at all
  for (const std::string& key : keys) {
    const std::string lookalike = LookalikeKey(key, known);
    if (lookalike.empty()) continue;
    ReportDescriptionError(L, index, key.c_str(),
                           TString::Format("'%s' is not a %s key: did you mean '%s'?", key.c_str(), type,
                                           lookalike.c_str()));
  }
}

}  // namespace TS50
