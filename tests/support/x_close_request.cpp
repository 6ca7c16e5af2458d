/*
 * Looks for a window by its title, walking the tree down from the default root window, and posts a
 * client message to the one it finds. The connection lives only for the one call. The result tells
 * that a window was found, not that its program closed it.
 */
#include "tests/support/x_close_request.h"

#include <X11/Xlib.h>

namespace TS50 {
namespace {

bool IsTitled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  // Xlib owns the name's memory, so the comparison has to come before XFree.
  const bool titled = title == name;
  XFree(name);
  return titled;
}

// The first window titled so at or below `window`; 0 when none.
Window FindTitled(Display* display, Window window, const std::string& title) {
  if (IsTitled(display, window, title)) return window;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  // Depth first; the loop ends at the first match, and the child list is freed either way.
  for (unsigned int i = 0; i < count && found == 0; ++i) found = FindTitled(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool RequestXWindowClose(const std::string& displayName, const std::string& title) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return false;
  const Window window = FindTitled(display, DefaultRootWindow(display), title);
  if (window != 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data an array of longs, which is why l[0] and l[1] are filled.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window != 0;
}

}  // namespace TS50
