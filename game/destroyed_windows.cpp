#include "game/destroyed_windows.h"

#include "game/game_window.h"

namespace TS50 {

void ForgetDestroyedWindow(TWindow* window) { TGameWindow::ForgetWindowInPlayFields(window); }

}  // namespace TS50
