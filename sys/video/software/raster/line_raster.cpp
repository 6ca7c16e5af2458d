/*
 * Draws lines and points in fixed-point pixel coordinates. RasterizeLine snaps both ends to the
 * sub-pixel grid, walks the longer axis and tests a few candidate pixels per step against their
 * diamonds. The centre of a lit pixel is projected back onto the line, FragmentAt interpolates the
 * vertex attributes there, and ShadeFragment receives the result. RasterizePoint feeds the same
 * FragmentAt with one vertex standing for both ends. The diamond tests use integers and the
 * attributes use doubles, so rounding in the interpolation cannot change which pixels are lit.
 */
#include "sys/video/software/raster/line_raster.h"

#include <algorithm>
#include <cmath>

#include "sys/video/software/raster/fragment_pipeline.h"
#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

namespace {

constexpr std::int64_t kHalfPixel = kSubPixelOne / 2;

// A position in units of 1/kSubPixelOne pixel; pixel centres are the whole multiples of
// kSubPixelOne.
struct SnappedPoint {
  std::int64_t x;
  std::int64_t y;
};

// The four half-planes of a diamond: (ax, ay) . (p - centre) < or <= 1/2. The lower edges (ay = +1,
// y growing downwards) are closed, the upper ones open.
struct DiamondSide {
  int ax;
  int ay;
  bool closed;
};
constexpr DiamondSide kDiamondSides[4] = {{1, 1, true}, {-1, 1, true}, {1, -1, false}, {-1, -1, false}};

bool InsideDiamond(SnappedPoint p, std::int64_t cx, std::int64_t cy) {
  for (const DiamondSide& side : kDiamondSides) {
    const std::int64_t f = side.ax * (p.x - cx) + side.ay * (p.y - cy);
    // A point exactly on an edge counts only on a closed side. Half a pixel below the centre gives
    // f = kHalfPixel on the two closed sides and is inside; half a pixel to the right also meets
    // that value on the open side (1, -1) and is outside.
    if (side.closed ? f > kHalfPixel : f >= kHalfPixel) return false;
  }
  return true;
}

// A bound num / den on the segment parameter (den > 0).
struct Bound {
  std::int64_t num;
  std::int64_t den;
  bool closed;
};

int CompareBounds(const Bound& a, const Bound& b) {
  // Cross-multiplying compares the fractions without division or rounding. It keeps their order
  // only because both denominators are positive.
  const std::int64_t left = a.num * b.den;
  const std::int64_t right = b.num * a.den;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Whether any point of the segment from p to q lies in the diamond of the pixel centred at (cx, cy).
bool SegmentMeetsDiamond(SnappedPoint p, SnappedPoint q, std::int64_t cx, std::int64_t cy) {
  // The segment is p + t (q - p), and [lower, upper] is the range of t still allowed. It starts as
  // the whole segment, and each side of the diamond can only shrink it.
  Bound lower{0, 1, true};
  Bound upper{1, 1, true};
  for (const DiamondSide& side : kDiamondSides) {
    const std::int64_t alpha = side.ax * (p.x - cx) + side.ay * (p.y - cy);
    const std::int64_t beta = side.ax * (q.x - p.x) + side.ay * (q.y - p.y);
    const std::int64_t room = kHalfPixel - alpha;  // need t * beta < room (or <= when closed)
    if (beta == 0) {
      // The segment runs parallel to this side, so t has no influence: either the whole segment
      // satisfies the side or none of it does.
      if (side.closed ? room < 0 : room <= 0) return false;
    } else if (beta > 0) {
      const Bound bound{room, beta, side.closed};
      const int order = CompareBounds(bound, upper);
      // On a tie the open bound replaces the closed one, because the stricter of two equal limits
      // has to hold.
      if (order < 0 || (order == 0 && !bound.closed)) upper = bound;
    } else {
      // Dividing by a negative beta turns the inequality into a lower bound; negating both parts
      // keeps den positive, as CompareBounds needs.
      const Bound bound{-room, -beta, side.closed};
      const int order = CompareBounds(bound, lower);
      if (order > 0 || (order == 0 && !bound.closed)) lower = bound;
    }
  }
  const int order = CompareBounds(lower, upper);
  // When the bounds coincide a single point is left, and it belongs to the diamond only if neither
  // bound excludes it.
  return order < 0 || (order == 0 && lower.closed && upper.closed);
}

// What FragmentAt needs along one line. The vertices are held by reference, so the object must not
// outlive the call that built it.
struct LineAttributes {
  const ScreenVertex& from;
  const ScreenVertex& to;
  const ScreenVertex& flatColor;
  bool flat;
  bool perspective;
  bool textured;
  double textureWidth;
  double textureHeight;
  bool magnify;
  float lod;
};

// A colour channel at t along the line, perspective-correct when w varies. The weights are scaled to
// at most 1 first, so that no 1/w near the top of the double range overflows.
int ChannelAt(const LineAttributes& line, int from, int to, double t) {
  double value;
  if (line.perspective) {
    const double scale = std::max(line.from.rhw, line.to.rhw);
    const double w0 = (1.0 - t) * (line.from.rhw / scale);
    const double w1 = t * (line.to.rhw / scale);
    // With 1/w of 1 and 3, a channel going from 0 to 255 has weights 1/6 and 1/2 at t = 0.5,
    // giving 191.25 and so 191, where plain interpolation gives 128.
    value = (from * w0 + to * w1) / (w0 + w1);
  } else {
    value = from + (to - from) * t;
  }
  if (!(value > 0.0)) return 0;  // NaN too
  return value >= 255.0 ? 255 : static_cast<int>(std::floor(value + 0.5));
}

FragmentInput FragmentAt(const LineAttributes& line, double t) {
  FragmentInput input;
  // Depth is interpolated linearly in screen space even when w varies; colours and texture
  // coordinates are the ones corrected for perspective.
  input.z = static_cast<float>(line.from.z + (line.to.z - line.from.z) * t);
  input.magnify = line.magnify;
  input.lod = line.lod;
  for (int channel = 0; channel < 4; ++channel) {
    if (line.flat) {
      input.diffuse[channel] = line.flatColor.diffuse[channel];
      input.specular[channel] = line.flatColor.specular[channel];
    } else {
      input.diffuse[channel] = ChannelAt(line, line.from.diffuse[channel], line.to.diffuse[channel], t);
      input.specular[channel] = ChannelAt(line, line.from.specular[channel], line.to.specular[channel], t);
    }
  }
  if (line.textured) {
    double s0 = line.from.u * line.textureWidth, s1 = line.to.u * line.textureWidth;
    double t0 = line.from.v * line.textureHeight, t1 = line.to.v * line.textureHeight;
    double s, tc;
    if (line.perspective) {
      const double w = line.from.rhw + (line.to.rhw - line.from.rhw) * t;
      // Coordinate times 1/w is linear on the screen, so that product is interpolated and then
      // divided by the interpolated 1/w.
      s = (s0 * line.from.rhw + (s1 * line.to.rhw - s0 * line.from.rhw) * t) / w;
      tc = (t0 * line.from.rhw + (t1 * line.to.rhw - t0 * line.from.rhw) * t) / w;
    } else {
      s = s0 + (s1 - s0) * t;
      tc = t0 + (t1 - t0) * t;
    }
    input.s = ToSubTexel(s);
    input.t = ToSubTexel(tc);
  }
  return input;
}

bool InsideClip(const PixelRect& clip, std::int64_t px, std::int64_t py) {
  // Right and bottom are exclusive. Testing in 64 bits before the callers narrow to int keeps
  // far-off coordinates from wrapping into the target.
  return px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom;
}

}  // namespace

void RasterizeLine(const DrawSetup& draw, const ScreenVertex& from, const ScreenVertex& to,
                   const ScreenVertex& flatColor) {
  if (!from.valid || !to.valid) return;
  const SnappedPoint p{SnapToSubPixel(from.x), SnapToSubPixel(from.y)};
  const SnappedPoint q{SnapToSubPixel(to.x), SnapToSubPixel(to.y)};
  const PixelRect& clip = draw.raster.clip;
  const std::int64_t dx = q.x - p.x;
  const std::int64_t dy = q.y - p.y;
  const double lengthSquared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;

  LineAttributes line{
      from, to,  flatColor, draw.raster.shadeMode == D3DSHADE_FLAT, from.rhw != to.rhw, draw.pixel.sampler.bound,
      0.0,  0.0, true, 0.0f};
  if (line.textured) {
    line.textureWidth = draw.pixel.sampler.texels.width;
    line.textureHeight = draw.pixel.sampler.texels.height;
    const double ds = (to.u - from.u) * line.textureWidth;
    const double dt = (to.v - from.v) * line.textureHeight;
    const double pixels = std::sqrt(lengthSquared) / kSubPixelOne;
    // Compares the texels crossed with the pixels crossed, both squared. For 64 texels over 16
    // pixels the ratio is 4096 / 256 = 16, so the line is minified and lod is 0.5 * log2(16) = 2.
    line.magnify = ds * ds + dt * dt <= pixels * pixels;
    line.lod = static_cast<float>(0.5 * std::log2((ds * ds + dt * dt) / (pixels * pixels)));
  }
  // With both 1/w values positive their mix stays positive for t in 0..1, so the perspective
  // divisions never meet zero; other lines are dropped.
  if (line.perspective && !(from.rhw > 0.0 && to.rhw > 0.0)) return;

  auto shade = [&](std::int64_t px, std::int64_t py) {
    double t = 0.0;
    if (lengthSquared > 0.0) {
      const double along =
          static_cast<double>(px * kSubPixelOne - p.x) * dx + static_cast<double>(py * kSubPixelOne - p.y) * dy;
      // A lit pixel's centre may project slightly beyond an end; clamping keeps the attributes
      // between those of the two vertices. A line of zero length skips the division and keeps t =
      // 0.
      t = std::clamp(along / lengthSquared, 0.0, 1.0);
    }
    ShadeFragment(draw.pixel, static_cast<int>(px), static_cast<int>(py), FragmentAt(line, t));
  };

  // Walk the major axis; the diamonds the line can meet lie within two pixels of it on the minor axis.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t majorFrom = xMajor ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const std::int64_t majorTo = xMajor ? std::max(p.x, q.x) : std::max(p.y, q.y);
  std::int64_t first = FloorDiv(majorFrom - kHalfPixel, kSubPixelOne);
  std::int64_t last = CeilDiv(majorTo + kHalfPixel, kSubPixelOne);
  // One step of slack remains on either side of the clip; InsideClip rejects those extra pixels
  // below.
  first = std::max<std::int64_t>(first, (xMajor ? clip.left : clip.top) - 1);
  last = std::min<std::int64_t>(last, xMajor ? clip.right : clip.bottom);
  for (std::int64_t major = first; major <= last; ++major) {
    const double majorCoord = static_cast<double>(major * kSubPixelOne);
    double minorCoord;
    if (xMajor) {
      // The major axis has the larger difference, so it is zero only when both ends snapped to the
      // same point.
      minorCoord = dx != 0 ? p.y + (majorCoord - p.x) * dy / dx : p.y;
    } else {
      minorCoord = dy != 0 ? p.x + (majorCoord - p.y) * dx / dy : p.x;
    }
    const std::int64_t centre = static_cast<std::int64_t>(std::floor(minorCoord / kSubPixelOne));
    // The slope is at most 1, so a diamond the line meets has its centre within one pixel of
    // minorCoord. At 5.3 pixels the candidates 4 to 7 cover the possible 5 and 6.
    for (std::int64_t minor = centre - 1; minor <= centre + 2; ++minor) {
      const std::int64_t px = xMajor ? major : minor;
      const std::int64_t py = xMajor ? minor : major;
      if (!InsideClip(clip, px, py)) continue;
      const std::int64_t cx = px * kSubPixelOne;
      const std::int64_t cy = py * kSubPixelOne;
      const bool endsInside = InsideDiamond(q, cx, cy);
      // When the end lies outside the diamond, meeting it means leaving it, so the pixel is lit.
      // When the end lies inside, the line never exits and lastPixel decides; a zero-length line
      // therefore lights one pixel or none.
      const bool lit = endsInside ? draw.raster.lastPixel : SegmentMeetsDiamond(p, q, cx, cy);
      if (lit) shade(px, py);
    }
  }
}

void RasterizePoint(const DrawSetup& draw, const ScreenVertex& point) {
  if (!point.valid) return;
  // Rounds up after subtracting half a pixel, so a tie goes to the lower pixel: 2.5 gives 2 and
  // 2.75 gives 3.
  const std::int64_t px = CeilDiv(SnapToSubPixel(point.x) - kHalfPixel, kSubPixelOne);
  const std::int64_t py = CeilDiv(SnapToSubPixel(point.y) - kHalfPixel, kSubPixelOne);
  if (!InsideClip(draw.raster.clip, px, py)) return;
  // One vertex serves as both ends and as the flat colour, so the colours are copied unchanged and
  // the texture coordinates are the vertex's own.
  LineAttributes single{point, point, point, true, false, draw.pixel.sampler.bound, 0.0, 0.0, true, 0.0f};
  if (single.textured) {
    single.textureWidth = draw.pixel.sampler.texels.width;
    single.textureHeight = draw.pixel.sampler.texels.height;
  }
  ShadeFragment(draw.pixel, static_cast<int>(px), static_cast<int>(py), FragmentAt(single, 0.0));
}

}  // namespace TS50::video
