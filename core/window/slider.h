// The slider: a vertical or horizontal rail drawn from three pictures (a start cap, a stretched middle,
// an end cap) and a thumb picture the user drags along it. Its value runs from 0 to 1. Dragging sets the
// value and sends kSliderValChanged, releasing sends kSliderMouseUp, and a press on the rail beside the
// thumb sends kSliderPageUp or kSliderPageDown without moving anything; every message is named after
// the slider and goes to its parent at once. Scripts create it with the window type "Slider". Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/window/window.h"

namespace TS50 {

class TImage;
class TTexture;

class TSlider : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TSlider, TWindow)

  // Vertical, value 0, scale 1, no textures; the thumb exists but joins the slider only once it has
  // textures (or at the first Init).
  TSlider();
  // Deletes the thumb when it never became a child (children go with the window).
  ~TSlider() override;

  // The base keys first; the first call also reads the orientation ("hslider", else w > h), the rail
  // and thumb textures ("railtop", "railmid", "railbot", "sliderimage", "sliderrollimage"), "scale",
  // "yoffset" and "value" (set quietly). Later calls only run the base.
  void Init(TWindowStyle& style) override;
  // The three rail pieces, the middle one stretched over what the caps leave.
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  // The drag ends as at a release away from the slider: kSliderMouseUp, the pointer let go.
  void OnPressEnded() override;

  float GetValue() const { return value_; }
  // Clamps to 0..1 (NaN gives 0), moves the thumb and, unless quiet, sends kSliderValChanged to the
  // parent, also when the value did not change.
  void SetValue(float value, bool quiet);
  // The thumb at the value's place along the rail and the cross offset across it.
  void PositionThumb();
  // Start cap (top or left), middle, end cap (bottom or right); the thickness follows.
  void SetRailTextures(std::shared_ptr<TTexture> start, std::shared_ptr<TTexture> middle,
                       std::shared_ptr<TTexture> end);
  // The thumb shows the normal texture at the slider's scale and joins the slider; the thickness
  // follows. Without a rollover texture the thumb shows the normal one under the pointer and while
  // dragged.
  void SetThumbTextures(std::shared_ptr<TTexture> normal, std::shared_ptr<TTexture> rollover);
  // The size across the rail: the widest rail picture (scaled), and at least the thumb's size across
  // plus the magnitude of the cross offset.
  void UpdateThickness();

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool on) { horizontal_ = on; }
  bool IsDragging() const { return dragging_; }
  TImage* GetThumb() const { return thumb_; }
  int GetCrossOffset() const { return crossOffset_; }
  void SetCrossOffset(int offset) { crossOffset_ = SaturateWindowCoord(offset); }
  float GetScale() const { return scale_; }
  void SetScale(float scale) { scale_ = WindowScale(scale); }

 private:
  enum TThumbLook : int { kThumbNormal = 0, kThumbRollover = 1 };
  enum TRailPiece : int { kRailStart = 0, kRailMiddle = 1, kRailEnd = 2 };

  void ShowThumb(TThumbLook look);
  // The thumb's rectangle in the slider's coordinates holds the point.
  bool IsOnThumb(const TPoint& point) const;
  // Sends a message of the kind named after the slider to the parent, when there is one.
  void NotifyParent(int32_t type);
  int Length() const { return horizontal_ ? GetWidth() : GetHeight(); }
  int Thickness() const { return horizontal_ ? GetHeight() : GetWidth(); }

  bool dragging_ = false;
  bool initialised_ = false;
  TImage* thumb_;
  std::array<std::shared_ptr<TTexture>, 2> thumbTextures_;
  std::array<std::shared_ptr<TTexture>, 3> railTextures_;
  float value_ = 0.0f;
  float scale_ = 1.0f;
  int crossOffset_ = 0;
  TPoint grabPoint_;
  bool horizontal_ = false;
};

}  // namespace TS50
