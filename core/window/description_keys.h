// Keys of window descriptions that look like a known key misspelt (core/base/lookalike_key.h). A window
// type's keys are those its windows have asked their descriptions for; a key of a maker's own, far from
// all of them, is left alone. Main thread only.
#pragma once

#include <set>
#include <string>

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

// Reports each string key of the description table at `index` of L that is a lookalike of a key of
// `known`: "'<key>' is not a <type> key: did you mean '<known key>'?", with the description's place.
void ReportLookalikeKeys(lua_State* L, int index, const TString& type, const std::set<std::string>& known);

}  // namespace TS50
