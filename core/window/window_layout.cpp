// Window layout: the coded coordinates of the description keys "x", "y", "w", "h" and "align".
// A coordinate below 40000 is an offset from the parent's near edge, 40000 to 119999 an offset from its
// centre (80000 + offset) and above 119999 an offset from its far edge (160000 + offset).
#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/window/window.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

constexpr int kCentreCodeMin = 40000;
constexpr int kCentreCode = 80000;
constexpr int kFarCodeMin = 120000;
constexpr int kFarCode = 160000;

int ClampCoord(int coord) { return std::clamp(coord, -kWindowCoordLimit, kWindowCoordLimit); }

bool IsCentreCode(int coord) { return coord >= kCentreCodeMin && coord < kFarCodeMin; }

// The description's coordinates of one axis.
struct TLayoutAxisKeys {
  const char* pos;
  const char* size;
  uint32_t centreBit;
  uint32_t farBit;
};
constexpr TLayoutAxisKeys kHorizontal = {"x", "w", 1, 2};
constexpr TLayoutAxisKeys kVertical = {"y", "h", 4, 8};

}  // namespace

int SaturateWindowCoord(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = kWindowCoordLimit;
  return static_cast<int>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

float WindowScale(double scale) {
  if (!std::isfinite(scale)) return 1.0f;
  constexpr double kLimit = kWindowCoordLimit;
  return static_cast<float>(std::clamp(scale, -kLimit, kLimit));
}

int ResolveLayoutCoord(int pos, int parentExtent, int size) {
  if (pos >= kFarCodeMin) return parentExtent + (pos - kFarCode);
  if (pos >= kCentreCodeMin) return (parentExtent - size) / 2 + (pos - kCentreCode);
  return pos;
}

void ResolveLayoutSpan(int& pos, int& size, int parentExtent) {
  const int farMargin = size - kFarCode;
  if (pos >= kFarCodeMin) {
    pos = parentExtent + (pos - kFarCode);
    size = parentExtent + farMargin - pos;
  } else if (pos >= kCentreCodeMin) {
    const int offset = pos - kCentreCode;
    if (offset >= 0) {
      pos = 2 * offset - farMargin / 2;
      size = parentExtent + farMargin - 2 * offset;
    } else {
      pos = -(farMargin / 2);
      size = parentExtent + farMargin + 2 * offset;
    }
  } else {
    size = parentExtent + farMargin - pos;
  }
}

bool ApplyLayoutAxis(int& pos, int& size, std::optional<int> parentExtent, bool centre, bool far) {
  pos = ClampCoord(pos);
  size = ClampCoord(size);
  if (!IsCentreCode(pos)) {
    if (centre) {
      if (size == 0) return true;
      pos -= size / 2;
    } else if (far) {
      if (size == 0) return true;
      pos -= size;
    }
  }
  if (!parentExtent) return true;
  const int extent = ClampCoord(*parentExtent);
  if (size >= kFarCodeMin) {
    if (pos >= kCentreCodeMin) {
      ResolveLayoutSpan(pos, size, extent);
    } else {
      size = extent - pos + (size - kFarCode);
    }
  } else if (size >= 0) {
    pos = ResolveLayoutCoord(pos, extent, size);
  } else if (-size < kFarCodeMin) {
    const int span = -size;
    pos = ResolveLayoutCoord(pos, extent, span) - span;
    size = span;
  } else if (pos >= kCentreCodeMin) {
    size = -size;
    ResolveLayoutSpan(pos, size, extent);
  } else {
    // A negative far-edge size from a plain position has no meaning: it would leave a coded position in
    // the rectangle.
    DebugLog(TString::Format("Warning: window layout: size %d with position %d has no meaning; axis left as it is",
                             size, pos));
    return false;
  }
  return true;
}

void TWindow::ApplyLayout(TWindowStyle& style, bool secondPass) {
  ApplyLayoutX(style, secondPass);
  ApplyLayoutY(style, secondPass);
}

namespace {

// One axis of TWindow::ApplyLayoutX/Y: the resolved position and size, or nothing when the axis stays
// as it is for now.
std::optional<std::pair<int, int>> LayOutAxis(const TWindow& window, TWindowStyle& style, bool secondPass,
                                              const TLayoutAxisKeys& keys, int currentSize, int parentExtent) {
  int pos = style.GetInt(keys.pos, 0);
  int size = style.GetInt(keys.size, currentSize);
  int align = style.GetInt("align", -1);
  if (align == -1) align = 0;
  const bool centre = (align & keys.centreBit) != 0;
  const bool far = (align & keys.farBit) != 0;
  const bool hasParent = window.GetParent() != nullptr;
  const bool dependsOnParent = size < 0 || size >= kFarCodeMin || pos >= kCentreCodeMin || centre || far;
  if (hasParent && dependsOnParent && parentExtent == 0) return std::nullopt;
  // A window that is still empty is placed in the second pass, once it may have been fitted.
  if (!secondPass && size == 0 && (centre || far || pos >= kCentreCodeMin)) return std::nullopt;
  if (!ApplyLayoutAxis(pos, size, hasParent ? std::optional<int>(parentExtent) : std::nullopt, centre, far)) {
    return std::nullopt;
  }
  return std::make_pair(pos, size);
}

}  // namespace

void TWindow::ApplyLayoutX(TWindowStyle& style, bool secondPass) {
  const int parentWidth = parent_ != nullptr ? parent_->GetWidth() : 0;
  const auto axis = LayOutAxis(*this, style, secondPass, kHorizontal, GetWidth(), parentWidth);
  if (!axis) return;
  // Only what is still 0 is taken from the description.
  MoveTo(rect_.left != 0 ? rect_.left : axis->first, rect_.top);
  SetSize(GetWidth() != 0 ? GetWidth() : axis->second, GetHeight());
}

void TWindow::ApplyLayoutY(TWindowStyle& style, bool secondPass) {
  const int parentHeight = parent_ != nullptr ? parent_->GetHeight() : 0;
  const auto axis = LayOutAxis(*this, style, secondPass, kVertical, GetHeight(), parentHeight);
  if (!axis) return;
  MoveTo(rect_.left, rect_.top != 0 ? rect_.top : axis->first);
  SetSize(GetWidth(), GetHeight() != 0 ? GetHeight() : axis->second);
}

}  // namespace TS50
