// Silhouette outlines: screen-space strips along the curves where a triangle mesh turns from facing
// the eye to facing away, built into the shared outline buffer as 2D-quad vertices (two triangles per
// crossed triangle) for the inking effect to draw.
#pragma once

#include <cstdint>

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "core/base/math/rect.h"
#include "core/render/vertex_array.h"

namespace TS50 {

// The transforms and viewport a silhouette is seen through.
struct TSilhouetteView {
  TMat4 world, view, projection;
  TRect viewport;

  // The renderer's current ones.
  static TSilhouetteView FromRenderer();
};

class TSilhouette {
 public:
  TSilhouette(float width, const TColor& color) : TSilhouette(width, color, TSilhouetteView::FromRenderer()) {}
  TSilhouette(float width, const TColor& color, const TSilhouetteView& view);
  virtual ~TSilhouette() = default;

  // The outline vertices (the shared buffer, valid until the next Build) and their count; null for no
  // vertices. Without indices the vertices in order are the triangle list. Only whole triangles count,
  // and a triangle with an index at or beyond the vertex count is skipped.
  TColorVertex* Build(const TNormalVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                      int& outVertexCount);

 private:
  void EnsureFacingCapacity(uint32_t vertexCount);
  int ExtractEdges(const TNormalVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
  // False, writing nothing, when either point lies at or behind the eye plane (w <= 0).
  bool EmitQuad(int at, const TVec3& p, const TVec3& q);
  void EnsureVertexCapacity(int count);
  void InitVertices(int from, int to);

  float width_;
  TMat4 worldView_;
  TMat4 transform_;  // world x view x projection
  TRect viewport_;
  uint32_t color_;
};

}  // namespace TS50
