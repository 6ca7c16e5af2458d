// The root window: the bottom layer of the modal stack, as large as the display, named "_screen_" so
// that scripts find it by name.
#pragma once

#include "core/base/math/color.h"
#include "core/window/modal_window.h"

namespace TS50 {

class TScreen : public TModalWindow {
 public:
  TS50_WINDOW_KIND(TScreen, TModalWindow)

  // Named "_screen_", opaque, background colour (0, 0, 0, 0).
  TScreen();

  // Fills the renderer's current viewport with the background colour.
  void Draw() override;
  const TColor& GetBackgroundColor() const { return background_; }

 private:
  TColor background_;
};

}  // namespace TS50
