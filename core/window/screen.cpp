/*
 * Sets the root layer's name and flags, and paints it from origin (0, 0), taking only the size
 * from the viewport.
 */
#include "core/window/screen.h"

#include "core/render/renderer.h"

namespace TS50 {

TScreen::TScreen() : background_(0, 0, 0, 0) {
  SetName("_screen_");
  flags_ |= kWindowOpaque | kWindowScreenBit;
}

void TScreen::Draw() {
  TRenderer* renderer = TRenderer::GetInstance();
  const TRect viewport = renderer->GetViewport();
  renderer->FillRect(TRect(0, 0, viewport.Width(), viewport.Height()), background_);
}

}  // namespace TS50
