// The grid an item's static picture is drawn as: a fixed-capacity array of 2D vertices with their
// unrotated corner positions and the triangle-list indices over the cells, reused on every draw.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/math/color.h"
#include "core/base/math/mat3.h"
#include "core/base/math/vec.h"
#include "core/render/vertex_array.h"

namespace TS50 {

struct VertexQuad;

struct ItemMesh {
  static constexpr int kCapacity = 64;

  // The grid of 2 x 2 vertices (vertex index row x columns + column: 0 is top-left, 3 bottom-right),
  // every vertex at z 0 in opaque white, and two triangles per cell: (d, d + 1, d + columns) and
  // (d + columns + 1, d + columns, d + 1) with d the cell's top-left vertex.
  ItemMesh();

  // An even grid over width x height with texture coordinates from uv0 (top-left) to uv1
  // (bottom-right), every vertex in the colour.
  void Fill(float width, float height, const TVec2& uv0, const TVec2& uv1, const TColor& color);
  // The quad's corners and colours on vertices 0 to 3; texture coordinates uv0 at the left and top
  // columns and rows, uv0 + (uv1 - uv0) x the column or row index beyond.
  void ApplyQuad(const VertexQuad& quad, const TVec2& uv0, const TVec2& uv1);
  // Every vertex at its base position.
  void PlaceUnrotated();
  // Every vertex at its base position turned by m (applied as matrix times column vector) about c.
  void PlaceRotated(const TMat3& m, const TVec3& c);

  TVertexArray GetVertexArray() const { return TVertexArray::From2dVertices(vertices.data(), vertexCount); }

  int vertexCount = 0;
  std::array<TColorVertex, kCapacity> vertices{};
  std::array<TVec2, kCapacity> basePositions{};
  int indexCount = 0;
  std::array<uint16_t, kCapacity> indices{};
  int columns = 0;
  int rows = 0;
};

}  // namespace TS50
