/*
 * Defines the scene-wide asset map and playing-sound list, and empties both at shut-down.
 */
#include "game/level_assets.h"

#include "core/sound/sound_instance.h"

namespace TS50 {

TAssetMap gLevelAssets;
std::vector<std::shared_ptr<TSoundInstance>> gPlayingSounds;

void ReleaseLevelAssets() {
  gLevelAssets.Clear();
  gPlayingSounds.clear();
}

}  // namespace TS50
