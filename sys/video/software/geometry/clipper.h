// Clipping in homogeneous space: primitives are cut against the near (z >= 0) and far (z <= w) planes
// and an x/y guard band wide enough that every surviving vertex lands inside the rasteriser's fixed-point
// range. New vertices interpolate every attribute in clip space, which keeps them perspective-correct.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

struct ClipVertex {
  double position[4] = {0.0, 0.0, 0.0, 1.0};  // clip-space x, y, z, w
  ScreenVertex attributes;                     // colours and texture coordinates; the position is filled in later
  Varyings varyings{};
};

class Clipper {
 public:
  // Guard-band half-widths (in units of w) for a viewport.
  explicit Clipper(const D3DVIEWPORT9& viewport);

  // Bit i set for each plane the vertex lies outside of; kInvalid for a position that is not finite.
  static constexpr unsigned kInvalid = 1u << 6;
  unsigned Outcode(const ClipVertex& vertex) const;

  // Clips the triangle (a, b, c) and appends the polygon that remains, 0 or 3 to 9 vertices, to out;
  // returns how many.
  int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, std::vector<ClipVertex>* out) const;
  // Clips the segment (a, b); false when nothing of it remains.
  bool ClipLine(const ClipVertex& a, const ClipVertex& b, ClipVertex* from, ClipVertex* to) const;

 private:
  double Distance(int plane, const double position[4]) const;

  double guardX_;
  double guardY_;
};

// The clip-space vertex on the segment from a to b at parameter t, all attributes interpolated.
ClipVertex InterpolateClipVertex(const ClipVertex& a, const ClipVertex& b, double t);

// Whether the triangle winds clockwise on screen, from the sign of the determinant of its clip-space
// x, y and w: right also when it crosses the eye plane. False for a degenerate one (see *degenerate).
bool IsClockwiseInClipSpace(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, bool* degenerate);

}  // namespace TS50::video
