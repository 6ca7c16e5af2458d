// Triangle setup: vertices snapped to 1/16 pixel, edge equations with the top-left fill rule, and
// attribute planes evaluated at pixel centres (which lie on integer coordinates).
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

constexpr int kSubPixelBits = 4;
constexpr std::int64_t kSubPixelOne = std::int64_t{1} << kSubPixelBits;

// floor(value + 0.5) for values well inside the 64-bit range, without a library call.
inline std::int64_t RoundToInt64(double value) {
  const double shifted = value + 0.5;
  const auto truncated = static_cast<std::int64_t>(shifted);
  return static_cast<double>(truncated) > shifted ? truncated - 1 : truncated;
}

inline std::int64_t SnapToSubPixel(double coordinate) {
  return RoundToInt64(coordinate * static_cast<double>(kSubPixelOne));
}

// E(X, Y) = a X + b Y + c over 1/16-pixel coordinates; a point is inside when E >= 0 (the fill-rule bias
// is already in c).
struct EdgeEquation {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
};

// value(px, py) = a + b px + c py over integer pixel coordinates, in fixed point.
struct FixedPlane {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;

  std::int64_t At(int px, int py) const { return a + b * px + c * py; }
  bool operator==(const FixedPlane&) const = default;
};

struct DoublePlane {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;

  double At(int px, int py) const { return a + b * px + c * py; }
};

// Fixed-point scales: texture coordinates in 1/2^24 texel, colours in 1/2^16.
constexpr int kTexPlaneBits = 24;
constexpr int kColorPlaneBits = 16;

struct TriangleSetup {
  std::int64_t x[3] = {};  // snapped vertices, ordered so that the signed area is positive
  std::int64_t y[3] = {};
  EdgeEquation edges[3];
  PixelRect bounds;  // pixels that may be covered, already clipped

  bool textured = false;
  bool perspective = false;     // texture coordinates are divided by the interpolated 1/w
  bool fixedTexPlanes = false;  // s and t fit the fixed-point planes (affine triangles only)
  FixedPlane s;
  FixedPlane t;
  DoublePlane sOverW;  // perspective: s/w, t/w and 1/w; affine out of fixed range: s and t
  DoublePlane tOverW;
  DoublePlane oneOverW;
  bool magnify = true;

  bool flat = false;  // one colour for the whole triangle
  Channels flatDiffuse{};
  Channels flatSpecular{};
  FixedPlane diffuse[4];
  FixedPlane specular[4];
  bool uniformColor = false;  // every diffuse and specular plane is constant
  bool perspectiveColor = false;  // colours vary and w does: colour/w planes divided by the 1/w plane
  DoublePlane diffuseOverW[4];
  DoublePlane specularOverW[4];

  bool program = false;  // the program registers' planes, always over w
  DoublePlane varyingsOverW[kProgramRegisters][4];

  DoublePlane z;
};

// Whether the cull mode drops a triangle of this signed area (in snapped units, positive clockwise on
// screen); reverseWinding flips it (odd triangles of a strip).
constexpr bool CullsArea(DWORD cullMode, std::int64_t area, bool reverseWinding) {
  const std::int64_t winding = reverseWinding ? -area : area;
  return (cullMode == D3DCULL_CW && winding > 0) || (cullMode == D3DCULL_CCW && winding < 0);
}

// The texture-coordinate planes of a triangle whose vertices share one w, from its snapped positions
// (any vertex order gives the same planes).
struct AffineTexture {
  bool fixed = false;  // s and t fit the fixed-point planes
  FixedPlane s;
  FixedPlane t;
  DoublePlane sDouble;
  DoublePlane tDouble;
  bool magnify = true;
};
void SetupAffineTexture(const SamplerSetup& sampler, const std::int64_t x[3], const std::int64_t y[3],
                        const ScreenVertex* const v[3], AffineTexture* texture);

// Builds the setup of triangle (v0, v1, v2); provoking is the vertex whose colour flat shading uses and
// reverseWinding flips the culling test (odd triangles of a strip). False when the triangle is culled,
// degenerate, has an invalid vertex, or covers no pixel of the clip rectangle.
// varyings holds the program registers of the three vertices in a draw with programs, else null.
bool SetupTriangle(const DrawSetup& draw, const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                   int provoking, bool reverseWinding, TriangleSetup* setup,
                   const Varyings* const* varyings = nullptr);

// The covered pixels of one row: [*first, *last], empty when first > last.
void TriangleRowSpan(const TriangleSetup& setup, int row, int* first, int* last);

// A coordinate in texels as 1/128 texel, clamped far outside any texture; NaN reads as 0.
std::int64_t ToSubTexel(double texels);

// Texture coordinates of a pixel in 1/128 texel.
void TexCoordsAt(const TriangleSetup& setup, int px, int py, std::int64_t* s, std::int64_t* t);

// log2 of the pixel's footprint in level-0 texels, from the derivatives of the texture coordinates.
float LevelOfDetailAt(const TriangleSetup& setup, int px, int py);

// The colours of a perspective-coloured pixel.
void PerspectiveColorsAt(const TriangleSetup& setup, int px, int py, Channels* diffuse, Channels* specular);

// The program registers at a pixel.
void VaryingsAt(const TriangleSetup& setup, int px, int py, Varyings* out);

// Rounds a fixed-point texture plane value to 1/128 texel.
constexpr std::int64_t RoundTexPlaneValue(std::int64_t value) {
  constexpr int shift = kTexPlaneBits - kSubTexelBits;
  return (value + (std::int64_t{1} << (shift - 1))) >> shift;
}

constexpr int RoundColorPlaneValue(std::int64_t value) {
  const std::int64_t rounded = (value + (std::int64_t{1} << (kColorPlaneBits - 1))) >> kColorPlaneBits;
  return rounded < 0 ? 0 : (rounded > 255 ? 255 : static_cast<int>(rounded));
}

}  // namespace TS50::video
