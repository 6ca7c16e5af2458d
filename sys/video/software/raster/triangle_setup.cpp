/*
 * Prepares a triangle for rasterising and evaluates its attributes at a pixel. SetupTriangle snaps
 * the vertices to the sub-pixel grid, culls, builds three integer edge equations and the clipped
 * bounds, then fits a plane a + b px + c py to each attribute in use. Attributes needing
 * perspective are stored multiplied by rhw, and the per-pixel functions divide by the interpolated
 * rhw plane. Those functions read only what the setup's flags say was filled, so they may be
 * called only after SetupTriangle has returned true.
 */
#include "sys/video/software/raster/triangle_setup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sys/video/software/raster/pixel_math.h"

namespace TS50::video {

namespace {

struct PlanePoints {
  double x[3];
  double y[3];
};

// Solves for the plane through three points by Cramer's rule, working from differences to point 0.
// The points must not lie on one line, or det is zero. For points (0,0), (4,0), (0,2) with values
// 10, 18, 14, det is 8 and the plane is a = 10, b = 2, c = 2.
DoublePlane MakePlane(const PlanePoints& points, const double values[3]) {
  const double dx1 = points.x[1] - points.x[0];
  const double dy1 = points.y[1] - points.y[0];
  const double dx2 = points.x[2] - points.x[0];
  const double dy2 = points.y[2] - points.y[0];
  const double det = dx1 * dy2 - dx2 * dy1;
  const double dv1 = values[1] - values[0];
  const double dv2 = values[2] - values[0];
  DoublePlane plane;
  plane.b = (dv1 * dy2 - dv2 * dy1) / det;
  plane.c = (dv2 * dx1 - dv1 * dx2) / det;
  plane.a = values[0] - plane.b * points.x[0] - plane.c * points.y[0];
  return plane;
}

// Planes of at most 2^60 at the origin and gradients of at most 2^46 keep a + b px + c py inside 64 bits
// for every pixel of the largest target.
bool ToFixedPlane(const DoublePlane& plane, int fractionBits, FixedPlane* fixed) {
  const double scale = static_cast<double>(std::int64_t{1} << fractionBits);
  const double a = plane.a * scale;
  const double b = plane.b * scale;
  const double c = plane.c * scale;
  constexpr double kMaxValue = 1152921504606846976.0;  // 2^60
  constexpr double kMaxGradient = 70368744177664.0;    // 2^46
  // Written as a negated "all below" so that NaN is refused too. On refusal the output keeps its
  // old contents, so callers must either replace it or not read it.
  if (!(std::fabs(a) < kMaxValue && std::fabs(b) < kMaxGradient && std::fabs(c) < kMaxGradient)) return false;
  fixed->a = RoundToInt64(a);
  fixed->b = RoundToInt64(b);
  fixed->c = RoundToInt64(c);
  return true;
}

// The plane of a colour channel that does not change over the triangle.
FixedPlane ConstantColorPlane(int value) { return FixedPlane{std::int64_t{value} << kColorPlaneBits, 0, 0}; }

// The vertices by y, then x, and their positions in pixels: attribute planes come from this order, so a
// triangle gives the same planes whichever vertex the caller listed first.
void CanonicalOrder(const std::int64_t x[3], const std::int64_t y[3], int canonical[3], PlanePoints* points) {
  // Three compare-exchanges; vertices never share a position here (the triangle has an area).
  auto before = [&](int a, int b) { return y[a] != y[b] ? y[a] < y[b] : x[a] < x[b]; };
  int a = 0, b = 1, c = 2;
  // The first two exchanges bring the last vertex into c, the third settles a and b. The arrays x
  // and y stay in the caller's order.
  if (before(b, a)) std::swap(a, b);
  if (before(c, b)) std::swap(b, c);
  if (before(b, a)) std::swap(a, b);
  canonical[0] = a;
  canonical[1] = b;
  canonical[2] = c;
  for (int i = 0; i < 3; ++i) {
    points->x[i] = static_cast<double>(x[canonical[i]]) / kSubPixelOne;
    points->y[i] = static_cast<double>(y[canonical[i]]) / kSubPixelOne;
  }
}

// cv: the vertices in canonical order.
void AffineTextureFrom(const SamplerSetup& sampler, const PlanePoints& points, const ScreenVertex* const cv[3],
                       AffineTexture* texture) {
  const double width = sampler.texels.width;
  const double height = sampler.texels.height;
  const double s[3] = {cv[0]->u * width, cv[1]->u * width, cv[2]->u * width};
  const double t[3] = {cv[0]->v * height, cv[1]->v * height, cv[2]->v * height};
  texture->sDouble = MakePlane(points, s);
  texture->tDouble = MakePlane(points, t);
  const DoublePlane& sp = texture->sDouble;
  const DoublePlane& tp = texture->tDouble;
  // The larger squared length, in texels, of one pixel step along x or along y. It is compared
  // with 1 directly, since a length is at most 1 exactly when its square is.
  const double footprint = std::max(sp.b * sp.b + tp.b * tp.b, sp.c * sp.c + tp.c * tp.c);
  texture->magnify = footprint <= 1.0;
  // If either plane does not fit, fixed is false and the fixed-point pair must not be read; the
  // double planes are valid in both cases.
  texture->fixed = ToFixedPlane(sp, kTexPlaneBits, &texture->s) && ToFixedPlane(tp, kTexPlaneBits, &texture->t);
}

// Gives a x + b y + c, zero on the line from i to j and positive on the inner side, given the
// vertex order with positive area. For the edge (0,0) to (32,0), a = 0, b = 32 and c = 0, so
// points with larger y are inside.
EdgeEquation MakeEdge(std::int64_t xi, std::int64_t yi, std::int64_t xj, std::int64_t yj) {
  EdgeEquation edge;
  edge.a = -(yj - yi);
  edge.b = xj - xi;
  edge.c = -(edge.a * xi + edge.b * yi);
  // A top edge runs toward larger x and a left edge toward smaller y in this vertex order. Two
  // triangles sharing an edge run it in opposite directions, so exactly one of them owns the
  // pixels on it.
  const bool topLeft = (yj == yi && xj > xi) || yj < yi;
  // All terms are integers, so subtracting 1 turns the test >= 0 into > 0 and changes nothing
  // else.
  if (!topLeft) edge.c -= 1;  // a pixel centre exactly on this edge lies outside
  return edge;
}

}  // namespace

// Builds only the texture planes, without edges or culling. x and y are snapped sub-pixel
// positions and must enclose an area. Sharing the canonical order with SetupTriangle gives the
// same planes for the same vertices.
void SetupAffineTexture(const SamplerSetup& sampler, const std::int64_t x[3], const std::int64_t y[3],
                        const ScreenVertex* const v[3], AffineTexture* texture) {
  int canonical[3];
  PlanePoints points;
  CanonicalOrder(x, y, canonical, &points);
  const ScreenVertex* const cv[3] = {v[canonical[0]], v[canonical[1]], v[canonical[2]]};
  AffineTextureFrom(sampler, points, cv, texture);
}

// Returns false when there is nothing to draw: an invalid vertex, no area, culled, outside the
// clip, or an rhw that is not positive where division by it is needed. Some of these tests come
// late, so a failed call can leave the setup partly written. The provoking index counts in the
// caller's vertex order, as do the entries of varyings.
bool SetupTriangle(const DrawSetup& draw, const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                   int provoking, bool reverseWinding, TriangleSetup* setup, const Varyings* const* varyings) {
  if (!v0.valid || !v1.valid || !v2.valid) return false;
  const ScreenVertex* v[3] = {&v0, &v1, &v2};
  std::int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = SnapToSubPixel(v[i]->x);
    y[i] = SnapToSubPixel(v[i]->y);
  }
  // Twice the signed area in sub-pixel units. It is taken from the snapped positions, so a
  // triangle that collapses on the grid is dropped before MakePlane could divide by zero.
  const std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (area == 0) return false;
  // Must use the sign of the caller's winding, before the swap below removes it.
  if (CullsArea(draw.raster.cullMode, area, reverseWinding)) return false;

  int order[3] = {0, 1, 2};
  // Swapping two vertices makes the area positive, so that inside means >= 0 for all three edges.
  if (area < 0) std::swap(order[1], order[2]);
  for (int i = 0; i < 3; ++i) {
    setup->x[i] = x[order[i]];
    setup->y[i] = y[order[i]];
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    setup->edges[i] = MakeEdge(setup->x[i], setup->y[i], setup->x[j], setup->y[j]);
  }

  const PixelRect& clip = draw.raster.clip;
  const std::int64_t minX = std::min({x[0], x[1], x[2]});
  const std::int64_t maxX = std::max({x[0], x[1], x[2]});
  const std::int64_t minY = std::min({y[0], y[1], y[2]});
  const std::int64_t maxY = std::max({y[0], y[1], y[2]});
  // Pixel px is sampled at sub-pixel coordinate 16 px, and right and bottom are exclusive. For
  // minX = 17 and maxX = 40, left is 2 and right is 3, leaving only the pixel at 32.
  setup->bounds.left = static_cast<int>(std::max<std::int64_t>(clip.left, CeilDiv(minX, kSubPixelOne)));
  setup->bounds.right = static_cast<int>(std::min<std::int64_t>(clip.right, FloorDiv(maxX, kSubPixelOne) + 1));
  setup->bounds.top = static_cast<int>(std::max<std::int64_t>(clip.top, CeilDiv(minY, kSubPixelOne)));
  setup->bounds.bottom = static_cast<int>(std::min<std::int64_t>(clip.bottom, FloorDiv(maxY, kSubPixelOne) + 1));
  if (setup->bounds.IsEmpty()) return false;

  int canonical[3];
  PlanePoints points;
  CanonicalOrder(x, y, canonical, &points);
  const ScreenVertex* cv[3];
  const Varyings* cvary[3] = {};
  for (int i = 0; i < 3; ++i) {
    cv[i] = v[canonical[i]];
    if (varyings != nullptr) cvary[i] = varyings[canonical[i]];
  }
  // Takes the values in canonical order to match points; mixing the two orders would attach values
  // to the wrong corners.
  auto plane = [&](auto value) {
    const double values[3] = {value(*cv[0]), value(*cv[1]), value(*cv[2])};
    return MakePlane(points, values);
  };

  // Depth is only read when there is a depth buffer to test against.
  setup->z = draw.pixel.depthTest ? plane([](const ScreenVertex& p) { return p.z; }) : DoublePlane{};

  // Equal rhw at all three corners makes perspective division pointless. NaN compares unequal, so
  // it counts as varying and meets the tests for positive rhw below.
  const bool varyingW = !(v0.rhw == v1.rhw && v1.rhw == v2.rhw);
  setup->flat = draw.raster.shadeMode == D3DSHADE_FLAT;
  setup->flatDiffuse = v[provoking]->diffuse;
  setup->flatSpecular = v[provoking]->specular;
  // Stays true for flat and equal colours; otherwise it holds only if every channel's fixed-point
  // gradients are zero.
  setup->uniformColor = true;
  setup->perspectiveColor = false;
  const bool sameColors =
      v0.diffuse == v1.diffuse && v1.diffuse == v2.diffuse && v0.specular == v1.specular && v1.specular == v2.specular;
  if (!setup->flat && sameColors) {
    // The planes a constant colour would give, without computing them.
    for (int channel = 0; channel < 4; ++channel) {
      setup->diffuse[channel] = ConstantColorPlane(v0.diffuse[channel]);
      setup->specular[channel] = ConstantColorPlane(v0.specular[channel]);
    }
  } else if (!setup->flat && varyingW) {
    // With all three positive, the interpolated rhw is positive across the triangle, so the later
    // division cannot meet zero there.
    if (!(v0.rhw > 0.0 && v1.rhw > 0.0 && v2.rhw > 0.0)) return false;
    setup->perspectiveColor = true;
    setup->uniformColor = false;
    for (int channel = 0; channel < 4; ++channel) {
      // Colour times rhw is linear on screen where colour itself is not; PerspectiveColorsAt
      // divides it back.
      setup->diffuseOverW[channel] = plane([channel](const ScreenVertex& p) { return p.diffuse[channel] * p.rhw; });
      setup->specularOverW[channel] = plane([channel](const ScreenVertex& p) { return p.specular[channel] * p.rhw; });
    }
  } else if (!setup->flat) {
    for (int channel = 0; channel < 4; ++channel) {
      const DoublePlane d = plane([channel](const ScreenVertex& p) { return double(p.diffuse[channel]); });
      const DoublePlane s = plane([channel](const ScreenVertex& p) { return double(p.specular[channel]); });
      // Only a sliver far thinner than a pixel changes colour faster than the planes hold; it takes its
      // provoking vertex's colour rather than keep the planes of an earlier triangle.
      if (!ToFixedPlane(d, kColorPlaneBits, &setup->diffuse[channel])) {
        setup->diffuse[channel] = ConstantColorPlane(v[provoking]->diffuse[channel]);
      }
      if (!ToFixedPlane(s, kColorPlaneBits, &setup->specular[channel])) {
        setup->specular[channel] = ConstantColorPlane(v[provoking]->specular[channel]);
      }
      setup->uniformColor = setup->uniformColor && setup->diffuse[channel].b == 0 && setup->diffuse[channel].c == 0 &&
                            setup->specular[channel].b == 0 && setup->specular[channel].c == 0;
    }
  }
  // The texture and colour paths divide only when rhw varies, but VaryingsAt always does, so a
  // program needs this plane even for equal rhw.
  if (varyingW || varyings != nullptr) setup->oneOverW = plane([](const ScreenVertex& p) { return p.rhw; });

  setup->program = varyings != nullptr;
  if (setup->program) {
    if (!(v0.rhw > 0.0 && v1.rhw > 0.0 && v2.rhw > 0.0)) return false;
    for (int r = 0; r < kProgramRegisters; ++r) {
      for (int c = 0; c < 4; ++c) {
        const double values[3] = {(*cvary[0])[r][c] * cv[0]->rhw, (*cvary[1])[r][c] * cv[1]->rhw,
                                  (*cvary[2])[r][c] * cv[2]->rhw};
        setup->varyingsOverW[r][c] = MakePlane(points, values);
      }
    }
  }

  const SamplerSetup& sampler = draw.pixel.sampler;
  setup->textured = sampler.bound;
  if (setup->textured) {
    AffineTexture affine;
    AffineTextureFrom(sampler, points, cv, &affine);
    // Taken from the planes without perspective, so one filter choice holds for the whole
    // triangle.
    setup->magnify = affine.magnify;
    setup->perspective = !(v0.rhw == v1.rhw && v1.rhw == v2.rhw);
    if (setup->perspective) {
      if (!(v0.rhw > 0.0 && v1.rhw > 0.0 && v2.rhw > 0.0)) return false;
      const double width = sampler.texels.width;
      const double height = sampler.texels.height;
      setup->sOverW = plane([width](const ScreenVertex& p) { return p.u * width * p.rhw; });
      setup->tOverW = plane([height](const ScreenVertex& p) { return p.v * height * p.rhw; });
      // Makes TexCoordsAt take the dividing path; affine.fixed describes planes that ignore rhw.
      setup->fixedTexPlanes = false;
    } else {
      setup->fixedTexPlanes = affine.fixed;
      setup->s = affine.s;
      setup->t = affine.t;
      // Despite the names these are plain texel planes here. TexCoordsAt falls back on them when
      // the fixed ones do not fit, and LevelOfDetailAt reads their gradients, neither dividing.
      setup->sOverW = affine.sDouble;
      setup->tOverW = affine.tDouble;
    }
  }
  return true;
}

// Narrows the row to the pixels that satisfy all three edges, solving each inequality for px
// instead of testing pixel by pixel. Both ends are inclusive, and an empty row gives last = first
// - 1.
void TriangleRowSpan(const TriangleSetup& setup, int row, int* first, int* last) {
  std::int64_t lo = setup.bounds.left;
  std::int64_t hi = setup.bounds.right - 1;
  const std::int64_t yCoord = std::int64_t{row} * kSubPixelOne;
  for (const EdgeEquation& edge : setup.edges) {
    // a (16 px) + k >= 0
    const std::int64_t k = edge.b * yCoord + edge.c;
    const std::int64_t step = edge.a * kSubPixelOne;
    if (step > 0) {
      // A rising edge limits the left end: step = 48 and k = -100 give px >= 3, since 48 * 3 - 100
      // = 44 but 48 * 2 - 100 = -4.
      lo = std::max(lo, CeilDiv(-k, step));
    } else if (step < 0) {
      // A falling edge limits the right end: step = -48 and k = 100 give px <= 2.
      hi = std::min(hi, FloorDiv(k, -step));
    } else if (k < 0) {
      // A horizontal edge accepts or refuses the whole row. Later edges can only raise lo or lower
      // hi, so the row stays empty.
      hi = lo - 1;
    }
  }
  *first = static_cast<int>(lo);
  *last = static_cast<int>(std::max(hi, lo - 1));
}

void TexCoordsAt(const TriangleSetup& setup, int px, int py, std::int64_t* s, std::int64_t* t) {
  if (setup.fixedTexPlanes) {
    *s = RoundTexPlaneValue(setup.s.At(px, py));
    *t = RoundTexPlaneValue(setup.t.At(px, py));
    return;
  }
  // Already in texels when perspective is off, otherwise texels times rhw.
  double sValue = setup.sOverW.At(px, py);
  double tValue = setup.tOverW.At(px, py);
  if (setup.perspective) {
    const double w = setup.oneOverW.At(px, py);
    sValue /= w;
    tValue /= w;
  }
  *s = ToSubTexel(sValue);
  *t = ToSubTexel(tValue);
}

float LevelOfDetailAt(const TriangleSetup& setup, int px, int py) {
  // Without perspective these gradients are the same at every pixel, and so is the result.
  double dsdx = setup.sOverW.b, dsdy = setup.sOverW.c, dtdx = setup.tOverW.b, dtdy = setup.tOverW.c;
  if (setup.perspective) {
    // d(S/W) = (dS - (S/W) dW) / W
    const double w = setup.oneOverW.At(px, py);
    const double s = setup.sOverW.At(px, py) / w;
    const double t = setup.tOverW.At(px, py) / w;
    dsdx = (dsdx - s * setup.oneOverW.b) / w;
    dsdy = (dsdy - s * setup.oneOverW.c) / w;
    dtdx = (dtdx - t * setup.oneOverW.b) / w;
    dtdy = (dtdy - t * setup.oneOverW.c) / w;
  }
  const double footprint = std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy);
  // The footprint is a squared length, so half its logarithm is that of the length: 4 texels per
  // pixel give 16 and a level of 2. A zero footprint gives minus infinity, which SampleMipmapped
  // treats as magnification.
  return static_cast<float>(0.5 * std::log2(footprint));
}

void PerspectiveColorsAt(const TriangleSetup& setup, int px, int py, Channels* diffuse, Channels* specular) {
  const double w = setup.oneOverW.At(px, py);
  auto channel = [w, px, py](const DoublePlane& plane) {
    const double value = plane.At(px, py) / w;
    // Rounding at a pixel can take the quotient slightly outside the corner colours, so it is held
    // to 0..255.
    return value >= 0.0 ? (value < 255.0 ? static_cast<int>(RoundToInt64(value)) : 255) : 0;  // NaN reads as 0
  };
  for (int c = 0; c < 4; ++c) {
    (*diffuse)[c] = channel(setup.diffuseOverW[c]);
    (*specular)[c] = channel(setup.specularOverW[c]);
  }
}

// Undoes the multiplication by rhw that SetupTriangle applied to each register component. The
// division is done in double and narrowed to float last.
void VaryingsAt(const TriangleSetup& setup, int px, int py, Varyings* out) {
  const double w = setup.oneOverW.At(px, py);
  for (int r = 0; r < kProgramRegisters; ++r) {
    for (int c = 0; c < 4; ++c) (*out)[r][c] = static_cast<float>(setup.varyingsOverW[r][c].At(px, py) / w);
  }
}

std::int64_t ToSubTexel(double texels) {
  // Far-off coordinates are clamped: addressing only needs them modulo the texture size or clamped.
  constexpr double kLimit = 1099511627776.0;  // 2^40 sub-texels
  const double scaled = texels * static_cast<double>(kSubTexelOne);
  // Only NaN differs from itself. It has to be caught here, because std::clamp would pass it on to
  // the integer conversion.
  if (scaled != scaled) return 0;
  // Infinities end at the limit as well. The bound also leaves ToLevel room to multiply by a level
  // size within 64 bits. For ordinary input, 1.5 texels become 192.
  return RoundToInt64(std::clamp(scaled, -kLimit, kLimit));
}

}  // namespace TS50::video
