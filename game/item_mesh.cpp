#include "game/item_mesh.h"

namespace TS50 {

ItemMesh::ItemMesh() : columns(2), rows(2) {
  vertexCount = columns * rows;
  for (int i = 0; i < vertexCount; ++i) vertices[static_cast<size_t>(i)] = TColorVertex{0, 0, 0, 0xFFFFFFFFu, 0, 0};
  indexCount = (columns - 1) * (rows - 1) * 6;
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      const int d = r * columns + c;
      const int cellIndices[6] = {d, d + 1, d + columns, d + columns + 1, d + columns, d + 1};
      const size_t at = static_cast<size_t>(((columns - 1) * r + c) * 6);
      for (size_t i = 0; i < 6; ++i) indices[at + i] = static_cast<uint16_t>(cellIndices[i]);
    }
  }
}

}  // namespace TS50
