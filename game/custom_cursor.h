// The custom cursor: an overlay window as large as the screen that draws a sprite at the pointer in place
// of the device cursor. The user options make it at start-up and switch between it and the device
// cursor; the scripts' cursor functions (cursor.h) give it its picture and opacity. It never takes an
// event from the windows below it. Main thread only.
#pragma once

#include <memory>

#include "core/base/math/color.h"
#include "core/base/math/vec.h"
#include "core/window/window.h"

namespace TS50 {

class TSprite;

class TCustomCursor : public TWindow {
 public:
  TCustomCursor() = default;
  // Tells the user options, which own it, that it is gone.
  ~TCustomCursor() override;

  // Takes the root screen's size.
  bool OnAddedToParent() override;
  // The sprite, at the pointer, tinted and faded by the cursor colour; nothing while disabled, while the
  // pointer is outside, or without a sprite.
  void Draw() override;
  // Follows the pointer and asks the top modal to report when it leaves; never handles the move.
  bool OnMouseMove(const TPoint& point) override;
  // Hides the sprite until the pointer moves in again.
  bool OnMouseLeave() override;

  // The picture, its hot spot (image pixels from the top-left corner) drawn on the pointer; empty removes it.
  void SetSprite(std::shared_ptr<TSprite> sprite, const TVec2& hotSpot);
  const std::shared_ptr<TSprite>& GetSprite() const { return sprite_; }
  // Red, green and blue tint the picture, alpha fades it.
  void SetColor(const TColor& color) { color_ = color; }
  const TColor& GetColor() const { return color_; }
  void SetCursorEnabled(bool on) { enabled_ = on; }
  bool IsCursorEnabled() const { return enabled_; }
  bool IsPointerOutside() const { return pointerOutside_; }

 private:
  TColor color_{1.0f, 1.0f, 1.0f, 1.0f};
  TVec2 pointer_;
  std::shared_ptr<TSprite> sprite_;
  // Nothing is drawn before the first move.
  bool pointerOutside_ = true;
  bool enabled_ = true;
};

}  // namespace TS50
