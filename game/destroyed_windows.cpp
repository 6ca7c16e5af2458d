/*
 * Passes a dying window to the play fields and any animaction processor, so they can drop it.
 */
#include "game/destroyed_windows.h"

#include "game/animaction_processor.h"
#include "game/game_window.h"

namespace TS50 {

void ForgetDestroyedWindow(TWindow* window) {
  TGameWindow::ForgetWindowInPlayFields(window);
  if (AnimactionProcessor* processor = AnimactionProcessor::GetInstance()) processor->ForgetWindow(window);
}

}  // namespace TS50
