#include "sys/video/software/geometry/clipper.h"

#include <algorithm>
#include <cmath>

namespace TS50::video {

namespace {

constexpr int kPlaneCount = 6;

int LerpChannel(int a, int b, double t) {
  const double value = a + (b - a) * t;
  return std::clamp(static_cast<int>(std::floor(value + 0.5)), 0, 255);
}

}  // namespace

Clipper::Clipper(const D3DVIEWPORT9& viewport) {
  // Half of the rasteriser's range to each side of the viewport's centre, whatever its size.
  const double reach = 0.5 * kMaxScreenCoordinate;
  guardX_ = std::max(1.0, reach / std::max(1.0, 0.5 * viewport.Width) - 1.0);
  guardY_ = std::max(1.0, reach / std::max(1.0, 0.5 * viewport.Height) - 1.0);
}

double Clipper::Distance(int plane, const double p[4]) const {
  switch (plane) {
    case 0:
      return p[2];  // near: z >= 0
    case 1:
      return p[3] - p[2];  // far: z <= w
    case 2:
      return p[0] + guardX_ * p[3];
    case 3:
      return guardX_ * p[3] - p[0];
    case 4:
      return p[1] + guardY_ * p[3];
    default:
      return guardY_ * p[3] - p[1];
  }
}

unsigned Clipper::Outcode(const ClipVertex& vertex) const {
  for (double coordinate : vertex.position) {
    if (!std::isfinite(coordinate)) return kInvalid;
  }
  unsigned code = 0;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    if (Distance(plane, vertex.position) < 0.0) code |= 1u << plane;
  }
  return code;
}

ClipVertex InterpolateClipVertex(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex v;
  for (int i = 0; i < 4; ++i) v.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
  for (int c = 0; c < 4; ++c) {
    v.attributes.diffuse[c] = LerpChannel(a.attributes.diffuse[c], b.attributes.diffuse[c], t);
    v.attributes.specular[c] = LerpChannel(a.attributes.specular[c], b.attributes.specular[c], t);
  }
  v.attributes.u = a.attributes.u + (b.attributes.u - a.attributes.u) * t;
  v.attributes.v = a.attributes.v + (b.attributes.v - a.attributes.v) * t;
  for (int r = 0; r < kProgramRegisters; ++r) {
    for (int c = 0; c < 4; ++c) {
      v.varyings[r][c] = static_cast<float>(a.varyings[r][c] + (double{b.varyings[r][c]} - a.varyings[r][c]) * t);
    }
  }
  return v;
}

int Clipper::ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                          std::vector<ClipVertex>* out) const {
  // Sutherland-Hodgman over each plane in turn. A triangle gains at most one vertex per plane, but a
  // sliver whose vertices round onto and off a plane can cross it more often: such a piece, which
  // covers no area worth drawing, is dropped rather than overrun the buffers.
  constexpr int kCapacity = 3 + 2 * kPlaneCount;
  ClipVertex buffers[2][kCapacity];
  int counts[2] = {3, 0};
  buffers[0][0] = a;
  buffers[0][1] = b;
  buffers[0][2] = c;
  int current = 0;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    const ClipVertex* in = buffers[current];
    ClipVertex* next = buffers[1 - current];
    int count = 0;
    for (int i = 0; i < counts[current]; ++i) {
      const ClipVertex& p = in[i];
      const ClipVertex& q = in[(i + 1) % counts[current]];
      const double dp = Distance(plane, p.position);
      const double dq = Distance(plane, q.position);
      if (count + 2 > kCapacity) return 0;
      if (dp >= 0.0) next[count++] = p;
      if ((dp >= 0.0) != (dq >= 0.0)) next[count++] = InterpolateClipVertex(p, q, dp / (dp - dq));
    }
    counts[1 - current] = count;
    current = 1 - current;
    if (count < 3) return 0;
  }
  out->insert(out->end(), buffers[current], buffers[current] + counts[current]);
  return counts[current];
}

bool Clipper::ClipLine(const ClipVertex& a, const ClipVertex& b, ClipVertex* from, ClipVertex* to) const {
  double t0 = 0.0, t1 = 1.0;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    const double da = Distance(plane, a.position);
    const double db = Distance(plane, b.position);
    if (da < 0.0 && db < 0.0) return false;
    if (da < 0.0) t0 = std::max(t0, da / (da - db));
    if (db < 0.0) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  *from = t0 > 0.0 ? InterpolateClipVertex(a, b, t0) : a;
  *to = t1 < 1.0 ? InterpolateClipVertex(a, b, t1) : b;
  return true;
}

bool IsClockwiseInClipSpace(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, bool* degenerate) {
  const double* p = a.position;
  const double* q = b.position;
  const double* r = c.position;
  // Rows (x, y, w); screen y grows downwards, so a clockwise triangle has a negative determinant.
  const double det = p[0] * (q[1] * r[3] - r[1] * q[3]) - p[1] * (q[0] * r[3] - r[0] * q[3]) +
                     p[3] * (q[0] * r[1] - r[0] * q[1]);
  *degenerate = !(det != 0.0);
  return det < 0.0;
}

}  // namespace TS50::video
