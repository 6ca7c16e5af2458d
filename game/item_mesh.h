// The grid an item's static picture is drawn as: a fixed-capacity array of 2D vertices with their
// unrotated corner positions and the triangle-list indices over the cells, reused on every draw.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/math/vec.h"
#include "core/render/vertex_array.h"

namespace TS50 {

struct ItemMesh {
  static constexpr int kCapacity = 64;

  // The grid of 2 x 2 vertices (vertex index row x columns + column: 0 is top-left, 3 bottom-right),
  // every vertex at z 0 in opaque white, and two triangles per cell: (d, d + 1, d + columns) and
  // (d + columns + 1, d + columns, d + 1) with d the cell's top-left vertex.
  ItemMesh();

  int vertexCount = 0;
  std::array<TColorVertex, kCapacity> vertices{};
  std::array<TVec2, kCapacity> basePositions{};
  int indexCount = 0;
  std::array<uint16_t, kCapacity> indices{};
  int columns = 0;
  int rows = 0;
};

}  // namespace TS50
