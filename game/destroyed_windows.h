// The game's window-destroyed listener (TWindowManager::AddDestroyedListener): every game object that
// keeps a window it does not own forgets a dying window here. It compares pointers only.
#pragma once

namespace TS50 {

class TWindow;

void ForgetDestroyedWindow(TWindow* window);

}  // namespace TS50
