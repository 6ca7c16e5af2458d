/*
 * Builds the vertices of a coloured, textured quad; the transformed variant places the corners
 * first and then goes through BuildQuad.
 */
#include "core/render/vertex_helpers.h"

#include "core/base/math/color.h"

namespace TS50 {

void BuildQuad(TColorVertex vertices[4], const TVec2 corners[4], const TVec2 uvRect[2], float alpha, float red,
               float green, float blue) {
  // TColor32 truncates and clamps each channel, so an out-of-range colour never spills into the
  // neighbouring byte.
  const uint32_t color = TColor32(TColor(red, green, blue, alpha)).argb;
  // The pairs run around the rectangle's outline, the order a triangle fan needs.
  const float u[4] = {uvRect[0].x, uvRect[1].x, uvRect[1].x, uvRect[0].x};
  const float v[4] = {uvRect[0].y, uvRect[0].y, uvRect[1].y, uvRect[1].y};
  for (int k = 0; k < 4; ++k) vertices[k] = {corners[k].x, corners[k].y, kQuadDepth, color, u[k], v[k]};
}

void BuildTransformedQuad(const TVec2& offset, TColorVertex vertices[4], TVec2 corners[4], const TVec2 uvRect[2],
                          const TMat3& transform, float alpha, float red, float green, float blue) {
  TVec2 placed[4];
  for (int k = 0; k < 4; ++k) {
    corners[k] = corners[k] * transform;
    // The offset reaches the vertices only: with an identity transform, corner (1, 2) and offset
    // (10, 0), the vertex is at (11, 2) and the caller's corner stays (1, 2).
    placed[k] = corners[k] + offset;
  }
  BuildQuad(vertices, placed, uvRect, alpha, red, green, blue);
}

}  // namespace TS50
