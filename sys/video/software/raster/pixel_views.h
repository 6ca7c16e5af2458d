// Views of pixel memory that the rasteriser reads and writes.
#pragma once

#include <cstdint>

namespace TS50::video {

// 32-bit A8R8G8B8 texels of one texture level. alphaFill is ORed into every texel: 0xFF000000 for
// formats without alpha, whose texels read as opaque.
struct TexelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in texels
  std::uint32_t alphaFill = 0;

  bool operator==(const TexelView&) const = default;
};

// A 32-bit render target. forceOpaque targets (X8R8G8B8) keep 0xFF in their unused top byte.
struct ColorTarget {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in pixels
  bool forceOpaque = false;

  bool operator==(const ColorTarget&) const = default;
};

struct DepthTarget {
  float* values = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in values

  bool operator==(const DepthTarget&) const = default;
};

// A half-open pixel rectangle [left, right) x [top, bottom).
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsEmpty() const { return left >= right || top >= bottom; }
  bool operator==(const PixelRect&) const = default;
};

inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  PixelRect r;
  r.left = a.left > b.left ? a.left : b.left;
  r.top = a.top > b.top ? a.top : b.top;
  r.right = a.right < b.right ? a.right : b.right;
  r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return r;
}

}  // namespace TS50::video
