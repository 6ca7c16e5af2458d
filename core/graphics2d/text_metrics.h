// Small measures shared by the layout and the drawing of rich text.
#pragma once

#include <cmath>

#include "core/graphics2d/vec_font.h"

namespace TS50 {

// The nearest integer, halves away from zero; far-off or non-finite values are clamped.
inline int NearestInt(float value) {
  constexpr float kLimit = 1073741824.0f;
  if (!(value > -kLimit)) return value != value ? 0 : -1073741824;
  if (!(value < kLimit)) return 1073741824;
  return static_cast<int>(std::round(value));
}

// The value cut toward zero, clamped like NearestInt.
inline int TruncInt(float value) { return NearestInt(std::trunc(value)); }

// Quarter pixels per font unit for text of size pixels: ascent plus descent fill the glyph box of the
// line. A font whose ascent plus descent is not positive gives 0, which draws nothing.
inline float RunScale(const TVecFont& font, int size) {
  const float box = font.GetAscent() + font.GetDescent();
  const float scale = 4.0f * static_cast<float>(size) * TVecFont::GetGlyphBoxFraction() / box;
  return std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
}

}  // namespace TS50
