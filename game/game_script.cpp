/*
 * Asks the window manager for its script on each call and keeps no copy.
 */
#include "game/game_script.h"

#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {

TWindowScript* GetGameScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

}  // namespace TS50
