#include "core/window/description_keys.h"

#include <algorithm>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/window/description_report.h"

namespace TS50 {

int KeyEditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  const size_t m = b.size();
  // Three rows of the distance table: two rows back, the last and the one being filled.
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      const int replace = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[m];
}

std::string LookalikeKey(const std::string& key, const std::set<std::string>& known) {
  if (known.count(key) != 0) return std::string();
  std::string closest;
  int closestDistance = 3;
  for (const std::string& candidate : known) {
    const int distance = KeyEditDistance(key, candidate);
    if (distance < closestDistance && distance * 3 <= static_cast<int>(candidate.size())) {
      closest = candidate;
      closestDistance = distance;
    }
  }
  return closest;
}

void ReportLookalikeKeys(lua_State* L, int index, const TString& type, const std::set<std::string>& known) {
  if (!lua_istable(L, index) || !LuaReserve(L, 3)) return;
  const TLuaStackGuard guard(L);
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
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
