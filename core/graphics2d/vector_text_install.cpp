/*
 * Installs callbacks through which start-up and shut-down reach the vector-text classes without
 * naming them, and draws the overlay text with a graphic built on first use.
 */
#include "core/graphics2d/vector_text_install.h"

#include <memory>

#include "core/app/vector_text_seam.h"
#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/text_graphic.h"
#include "core/render/renderer.h"

namespace TS50 {
namespace {

constexpr int kOverlaySize = 512;
constexpr int kOverlayFontSize = 16;

}  // namespace

void TOverlayTextDrawer::operator()(const TString& text) {
  // Created on the first call and kept, so later calls only replace the text and draw. The shared
  // pointer takes ownership of the raw pointer that Create returns.
  if (!graphic_) {
    graphic_.reset(TTextGraphic::Create(TString(), kOverlaySize, kOverlaySize, 0, TString(), kOverlayFontSize,
                                        TColor(1.0f, 1.0f, 1.0f, 1.0f)));
  }
  graphic_->SetText(text);
  graphic_->Draw(TVec2(0.0f, 0.0f), kOverlaySize, 1.0f, 1.0f, nullptr);
}

void InstallVectorText(std::function<void()> invalidateScreen) {
  TQmMiniVecDraw::SetScreenInvalidator(std::move(invalidateScreen));
  TVectorTextHooks hooks;
  hooks.ensureRasteriser = [] {
    TQmMiniVecDraw::GetInstance();
    // The renderer exists once the display mode is set, which is when the rasteriser is first made.
    if (TRenderer* renderer = TRenderer::FindInstance()) renderer->SetOverlayTextDrawer(TOverlayTextDrawer());
  };
  hooks.destroyRasteriser = [] { TQmMiniVecDraw::DestroyInstance(); };
  hooks.calibrate = [] {
    // Without a rasteriser there is nothing to recalibrate, and the hook does nothing.
    if (TQmMiniVecDraw* rasteriser = TQmMiniVecDraw::FindInstance()) rasteriser->CalibrateText();
  };
  hooks.freeFontMap = [] { TFontMap::FreeInstance(); };
  SetVectorTextHooks(std::move(hooks));
}

}  // namespace TS50
