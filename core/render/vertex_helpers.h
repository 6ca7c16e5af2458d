// Builders of the four format-2 vertices of a textured, coloured 2D quad.
#pragma once

#include "core/base/math/mat3.h"
#include "core/base/math/vec.h"
#include "core/render/vertex_array.h"

namespace TS50 {

// The z of every 2D quad vertex.
constexpr float kQuadDepth = 0.1f;

// Vertex k takes corner k; the texture rectangle uvRect[0] = (uMin, vMin), uvRect[1] = (uMax, vMax)
// gives vertex 0 (uMin, vMin), 1 (uMax, vMin), 2 (uMax, vMax), 3 (uMin, vMax). Colour bytes are the
// channels (red, green, blue, alpha) x 255, truncated and clamped to 0..255.
void BuildQuad(TColorVertex vertices[4], const TVec2 corners[4], const TVec2 uvRect[2], float alpha, float red,
               float green, float blue);

// As BuildQuad, after replacing each corner by corner x transform (the caller's corners change);
// the vertices sit at those corners plus offset.
void BuildTransformedQuad(const TVec2& offset, TColorVertex vertices[4], TVec2 corners[4], const TVec2 uvRect[2],
                          const TMat3& transform, float alpha, float red, float green, float blue);

}  // namespace TS50
