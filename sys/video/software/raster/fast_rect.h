// The specialised 2D path: two triangles that tile an axis-aligned rectangle, with one colour, affine
// texture coordinates that both triangles agree on, no depth, point or bilinear filtering with clamping,
// and opaque or normal (source-alpha) blending. It draws exactly the pixels and values the general path
// draws, a row at a time.
#pragma once

#include <vector>

#include "sys/video/software/raster/raster_setup.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

class FastRectPath {
 public:
  explicit FastRectPath(const DrawSetup& draw);

  // False when the draw's state needs the general path for every triangle.
  bool Enabled() const { return enabled_; }

  // Draws the rectangle the two triangles tile and returns true, or returns false having drawn nothing
  // when they do not qualify.
  bool TryDraw(const TriangleSetup& first, const TriangleSetup& second);

 private:
  enum class Blend { kCopy, kOver };

  // The texels of one row of the rectangle: a pointer into the texture when the row reads it unchanged,
  // else into scratch.
  const std::uint32_t* FetchRow(const TriangleSetup& setup, int row, int left, int count, bool linear,
                                std::uint32_t* scratch) const;

  // Stage 0 as texel x multiplier / 255 + addend, for the last colour seen.
  struct Combiner {
    Channels color{-1, -1, -1, -1};
    Channels multiplier{};
    Channels addend{};
    bool identity = false;
  };
  const Combiner& CombinerFor(const Channels& color);

  const DrawSetup& draw_;
  Combiner combiner_;
  bool enabled_ = false;
  Blend blend_ = Blend::kCopy;
  int alphaRef_ = 0;
  std::uint32_t orMask_ = 0;
  std::vector<std::uint32_t> row_;
};

}  // namespace TS50::video
