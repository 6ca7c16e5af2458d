// The settings the SDK and the game read by name: what settings.xml and options= can change. A test holds
// the list to the sources, both ways.
#pragma once

#include <set>
#include <string>

namespace TS50 {

const std::set<std::string>& ReadSettingKeys();

}  // namespace TS50
