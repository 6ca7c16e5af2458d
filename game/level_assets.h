// What the scripts' sound and asset functions keep for the scene: the level asset map, which holds every
// sound played and every asset named to "SetAssets" loaded until shut-down, and the playing-sound list,
// whose 1-based positions are the handles "PlaySound" gives the scripts. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "core/base/asset_map.h"

namespace TS50 {

class TSoundInstance;

extern TAssetMap gLevelAssets;
// Entries are added by "PlaySound" (empty when the sound did not start) and dropped only all at once.
extern std::vector<std::shared_ptr<TSoundInstance>> gPlayingSounds;

// Shut-down: the map lets its assets go and the list its voices, while the sound manager still exists;
// a later run in the same process starts with both empty.
void ReleaseLevelAssets();

}  // namespace TS50
