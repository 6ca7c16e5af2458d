// Connects the vector-text layer to start-up and shut-down: the seam's hooks (the rasteriser made,
// recalibrated and destroyed; the font map freed), the screen redraw after text is blended into a
// texture, and the renderer's statistics-overlay text.
#pragma once

#include <functional>
#include <memory>

#include "core/base/string.h"

namespace TS50 {

// Installs the hooks; invalidateScreen asks the window system to draw the screen again.
void InstallVectorText(std::function<void()> invalidateScreen);

// Draws the overlay's markup at (0, 0) of the screen with one text graphic kept for the purpose.
class TOverlayTextDrawer {
 public:
  void operator()(const TString& text);

 private:
  std::shared_ptr<class TTextGraphic> graphic_;
};

}  // namespace TS50
