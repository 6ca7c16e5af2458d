/*
 * Maps a value from 0 to 1 to the position of a thumb along a rail, and a drag of the thumb back
 * to a value. Init reads the style once and derives textures, thickness and thumb position from
 * it. SetValue clamps, moves the thumb and then, unless quiet, tells the parent. A drag starts in
 * OnMouseDown, which stores the grab point, continues in OnMouseMove and ends in OnMouseUp. Draw
 * paints only the rail, since the thumb is a child window.
 */
#include "core/window/slider.h"

#include <algorithm>
#include <cmath>

#include "core/render/effect_2d.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/render/vertex_array.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

// The corners of a rail quad as (across, along), two triangles.
constexpr int kQuadCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kRailDepth = 0.1f;

}  // namespace

TSlider::TSlider() : thumb_(new TImage(true)) {}

TSlider::~TSlider() {
  // A thumb that never joined the slider is not among the children the base destructor deletes.
  if (thumb_->GetParent() == nullptr) delete thumb_;
}

void TSlider::Init(TWindowStyle& style) {
  TWindow::Init(style);
  // The base keys are read on every call, the slider's own keys only on the first.
  if (initialised_) return;
  initialised_ = true;

  const int width = style.GetInt("w", 0);
  const int height = style.GetInt("h", 0);
  // Present when a boolean, or a number that is not negative.
  const bool given = style.IsBool("hslider") || style.GetNumber("hslider", -1.0) >= 0.0;
  // Without the key the longer side decides: 200 by 20 is horizontal, 20 by 20 is vertical.
  horizontal_ = given ? style.GetBool("hslider", false) : width > height;

  const TString railTop = style.GetString("railtop", TString());
  const TString railMiddle = style.GetString("railmid", TString());
  const TString railBottom = style.GetString("railbot", TString());
  const TString thumbImage = style.GetString("sliderimage", TString());
  const TString thumbRollImage = style.GetString("sliderrollimage", TString());
  const TString name = style.GetString("name", TString());
  const float scale = WindowScale(style.GetNumber("scale", 1.0));
  // Despite its key this is the offset across the rail, so in a vertical slider it shifts the
  // thumb in x.
  crossOffset_ = SaturateWindowCoord(style.GetNumber("yoffset", 0.0));
  SetValue(static_cast<float>(style.GetNumber("value", 0.0)), true);

  const auto texture = [&style](const char* key, const TString& image) {
    std::shared_ptr<TTexture> loaded = TTexture::Get(image);
    if (!loaded) style.ReportMissingImage(key, image);
    return loaded;
  };
  const std::shared_ptr<TTexture> normal = texture("sliderimage", thumbImage);
  const std::shared_ptr<TTexture> rollover = texture("sliderrollimage", thumbRollImage);
  SetName(name);
  // Stored before the texture setters below, which measure the rail and the thumb with it.
  scale_ = scale;

  SetRailTextures(texture("railtop", railTop), texture("railmid", railMiddle), texture("railbot", railBottom));
  SetThumbTextures(normal, rollover);
  // SetValue placed the thumb before it had its picture. Its size has changed since, and with it
  // the free travel, so it is placed again.
  PositionThumb();
  if (thumb_->GetParent() == nullptr) {
    AddChild(thumb_, true);
    UpdateThickness();
  }
}

void TSlider::SetValue(float value, bool quiet) {
  // NaN fails both comparisons, so it is caught first.
  value_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  PositionThumb();
  if (!quiet) NotifyParent(kSliderValChanged);
}

void TSlider::PositionThumb() {
  if (horizontal_) {
    // The thumb's start runs over the rail length minus its own: width 200, thumb 20 and value 0.5
    // give 180 * 0.5 = 90. A thumb longer than the rail makes this negative and slides backwards.
    const float free = static_cast<float>(GetWidth() - thumb_->GetWidth());
    thumb_->MoveTo(static_cast<int>(std::trunc(free * value_)), crossOffset_);
  } else {
    const float free = static_cast<float>(GetHeight() - thumb_->GetHeight());
    thumb_->MoveTo(crossOffset_, static_cast<int>(std::trunc(free * value_)));
  }
}

void TSlider::SetRailTextures(std::shared_ptr<TTexture> start, std::shared_ptr<TTexture> middle,
                              std::shared_ptr<TTexture> end) {
  railTextures_ = {std::move(start), std::move(middle), std::move(end)};
  UpdateThickness();
}

void TSlider::SetThumbTextures(std::shared_ptr<TTexture> normal, std::shared_ptr<TTexture> rollover) {
  thumbTextures_ = {std::move(normal), std::move(rollover)};
  thumb_->SetTexture(thumbTextures_[kThumbNormal], scale_);
  if (thumb_->GetParent() == nullptr) AddChild(thumb_, true);
  UpdateThickness();
}

// A rail texture's width counts as thickness in both directions, because its picture is a vertical
// strip. The largest demand wins: a rail of 12 at scale 1 and a 20-pixel thumb offset by -4 give
// max(12, 4 + 20) = 24.
void TSlider::UpdateThickness() {
  int thickness = 0;
  for (const std::shared_ptr<TTexture>& texture : railTextures_) {
    if (texture) {
      thickness = std::max(thickness, SaturateWindowCoord(static_cast<double>(texture->GetWidth()) * scale_));
    }
  }
  const int thumbAcross = horizontal_ ? thumb_->GetHeight() : thumb_->GetWidth();
  // The sum is formed in double, so a large offset cannot overflow an int before it is saturated.
  thickness = std::max(thickness, SaturateWindowCoord(std::abs(static_cast<double>(crossOffset_)) + thumbAcross));
  if (horizontal_) {
    SetSize(GetWidth(), thickness);
  } else {
    SetSize(thickness, GetHeight());
  }
}

void TSlider::Draw() {
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer == nullptr) return;
  const TBegin2dGuard block;
  if (!renderer->IsIn2d()) return;
  T2dEffect& effect = *renderer->Get2dEffect();
  effect.SetBlendMode(kBlendNormal);
  effect.SetCullMode(kCullNone);

  const auto capLength = [this](TRailPiece piece) {
    return railTextures_[piece] ? railTextures_[piece]->GetHeight() : 0;
  };
  // A slider shorter than its caps gets no middle piece rather than one of negative length.
  const int middleLength = std::max(0, Length() - capLength(kRailStart) - capLength(kRailEnd));
  const int thickness = Thickness();
  // Start of the next piece along the rail: with length 200 and two caps of 10, the pieces begin
  // at 0, 10 and 190. A piece without a texture is skipped and takes up no length.
  int offset = 0;
  for (int piece = kRailStart; piece <= kRailEnd; ++piece) {
    const std::shared_ptr<TTexture>& texture = railTextures_[piece];
    if (!texture) continue;
    const int across = texture->GetWidth();
    const int along = piece == kRailMiddle ? middleLength : texture->GetHeight();
    // Halved as an integer to keep the strip on whole pixels: thickness 25 and width 12 give 6,
    // not 6.5.
    const float acrossStart = static_cast<float>((thickness - across) / 2);
    TColorVertex vertices[6];
    for (int k = 0; k < 6; ++k) {
      const int cornerAcross = kQuadCorners[k][0];
      const int cornerAlong = kQuadCorners[k][1];
      const float a = acrossStart + static_cast<float>(cornerAcross * across);
      const float b = static_cast<float>(offset + cornerAlong * along);
      // Rail pictures are vertical strips: a horizontal slider draws them transposed.
      vertices[k] = {horizontal_ ? b : a, horizontal_ ? a : b, kRailDepth, kOpaqueWhite,
                     static_cast<float>(cornerAcross), static_cast<float>(cornerAlong)};
    }
    effect.SetTexture(texture);
    renderer->DrawVertices(kTriangleList, TVertexArray::From2dVertices(vertices, 6));
    offset += along;
  }
}

bool TSlider::IsOnThumb(const TPoint& point) const { return thumb_->GetRect().Contains(point); }

void TSlider::ShowThumb(TThumbLook look) {
  // Without a rollover picture the thumb keeps its normal one.
  thumb_->SetTexture(thumbTextures_[look] ? thumbTextures_[look] : thumbTextures_[kThumbNormal], scale_);
}

void TSlider::NotifyParent(int32_t type) {
  if (TWindow* parent = GetParent()) parent->SendMessage(new TMessage(type, GetName()));
}

bool TSlider::OnMouseDown(const TPoint& point) {
  // Until it has textures the thumb is not part of the slider.
  if (thumb_->GetParent() != this) return false;
  if (IsOnThumb(point)) {
    // Kept in the thumb's own coordinates, so that OnMouseMove can subtract it and the thumb does
    // not jump to the pointer.
    grabPoint_ = thumb_->FromParent(point);
    dragging_ = true;
    TrackMouseLeave(true);
    return true;
  }
  const TRect& thumb = thumb_->GetRect();
  // The press is already known to miss the thumb, so comparing with its leading edge is enough:
  // with a thumb from 90 to 110, 150 pages down and 40 pages up. The value stays as it is; only
  // the parent is told.
  const bool pastThumb = horizontal_ ? point.x >= thumb.left : point.y >= thumb.top;
  NotifyParent(pastThumb ? kSliderPageDown : kSliderPageUp);
  return true;
}

bool TSlider::OnMouseMove(const TPoint& point) {
  ShowThumb(IsOnThumb(point) || dragging_ ? kThumbRollover : kThumbNormal);
  // A drag keeps its tracking and rollover look even when the pointer is outside the slider.
  if (!GetLocalRect().Contains(point) && !dragging_) {
    TrackMouseLeave(false);
    ShowThumb(kThumbNormal);
  } else {
    TrackMouseLeave(true);
  }
  if (!dragging_) return false;
  // Where the thumb's start should go. With a rail of 200, a thumb of 20 grabbed at 5 and the
  // pointer at 95, this is 90, and 90 / 180 gives 0.5.
  const int pointer = horizontal_ ? point.x - grabPoint_.x : point.y - grabPoint_.y;
  const int thumbLength = horizontal_ ? thumb_->GetWidth() : thumb_->GetHeight();
  // Unsigned: a thumb longer than the rail gives a huge divisor and a value near 0.
  const auto travel = static_cast<uint32_t>(Length() - thumbLength);
  // At travel 0 any real movement gives an infinity, which the clamp below turns into 1 or 0 by
  // its sign.
  const float value = static_cast<float>(pointer) / static_cast<float>(travel);
  // A thumb as long as the rail divides by 0: NaN (no move at all) counts as the far end.
  SetValue(std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f), false);
  return true;
}

bool TSlider::OnMouseUp(const TPoint& point) {
  if (!dragging_) return false;
  // Cleared before the parent is told, so a second release arriving while it handles
  // kSliderMouseUp returns at once.
  dragging_ = false;
  ShowThumb(IsOnThumb(point) ? kThumbRollover : kThumbNormal);
  if (!GetLocalRect().Contains(point)) {
    TrackMouseLeave(false);
    ShowThumb(kThumbNormal);
  }
  NotifyParent(kSliderMouseUp);
  grabPoint_ = TPoint(0, 0);
  return true;
}

// The point (-1, -1) is outside the local rectangle, so a drag cut short ends with the normal
// thumb and no tracking, and the parent still gets kSliderMouseUp.
void TSlider::OnPressEnded() { OnMouseUp(TPoint(-1, -1)); }

bool TSlider::OnMouseLeave() {
  // Leaving in mid-drag changes nothing here; OnMouseUp restores the look and stops tracking if
  // the release is outside.
  if (dragging_) return true;
  ShowThumb(kThumbNormal);
  TrackMouseLeave(false);
  return true;
}

}  // namespace TS50
