// A close request sent to a program's window on an X server, as the window's close button sends it.
#pragma once

#include <string>

namespace TS50 {

// Sends WM_DELETE_WINDOW to the top-level window titled `title` on `display` (":3"); false when the
// server cannot be reached or shows no such window.
bool RequestXWindowClose(const std::string& display, const std::string& title);

}  // namespace TS50
