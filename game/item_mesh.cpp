/*
 * Builds a grid of coloured, textured vertices, stored row by row, with two triangles per cell.
 * The constructor fixes the size and the indices; Fill or ApplyQuad then sets base positions,
 * texture coordinates and colours. Vertex positions change only in PlaceUnrotated or PlaceRotated,
 * so one of them must follow each change of shape.
 */
#include "game/item_mesh.h"

#include "game/vertex_quad.h"

namespace TS50 {

ItemMesh::ItemMesh() : columns(2), rows(2) {
  vertexCount = columns * rows;
  for (int i = 0; i < vertexCount; ++i) vertices[static_cast<size_t>(i)] = TColorVertex{0, 0, 0, 0xFFFFFFFFu, 0, 0};
  indexCount = (columns - 1) * (rows - 1) * 6;
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      const int d = r * columns + c;
      // The 2 by 2 grid has one cell, d = 0, giving 0, 1, 2 and 3, 2, 1: two triangles that share
      // the diagonal 1-2 and wind the same way.
      const int cellIndices[6] = {d, d + 1, d + columns, d + columns + 1, d + columns, d + 1};
      const size_t at = static_cast<size_t>(((columns - 1) * r + c) * 6);
      for (size_t i = 0; i < 6; ++i) indices[at + i] = static_cast<uint16_t>(cellIndices[i]);
    }
  }
}

void ItemMesh::Fill(float width, float height, const TVec2& uv0, const TVec2& uv1, const TColor& color) {
  // Steps are per cell: width 100 over 2 columns gives dx 100 and vertices at 0 and 100. A single
  // column or row would divide by zero.
  const float dx = width / static_cast<float>(columns - 1);
  const float dy = height / static_cast<float>(rows - 1);
  const float du = (uv1.x - uv0.x) / static_cast<float>(columns - 1);
  const float dv = (uv1.y - uv0.y) / static_cast<float>(rows - 1);
  const uint32_t packed = TColor32(color).argb;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const size_t at = static_cast<size_t>(j * columns + i);
      basePositions[at] = TVec2(static_cast<float>(i) * dx, static_cast<float>(j) * dy);
      vertices[at].u = uv0.x + static_cast<float>(i) * du;
      vertices[at].v = uv0.y + static_cast<float>(j) * dv;
      vertices[at].color = packed;
    }
  }
}

void ItemMesh::ApplyQuad(const VertexQuad& quad, const TVec2& uv0, const TVec2& uv1) {
  // Corner n goes to vertex n, so corners come in row order: first row left to right, then the
  // second.
  for (size_t n = 0; n < quad.corners.size(); ++n) {
    basePositions[n] = quad.corners[n];
    vertices[n].color = TColor32(quad.colors[n]).argb;
  }
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const size_t at = static_cast<size_t>(j * columns + i);
      // Adds the whole range per step, which fits only i and j of 0 and 1.
      vertices[at].u = uv0.x + static_cast<float>(i) * (uv1.x - uv0.x);
      vertices[at].v = uv0.y + static_cast<float>(j) * (uv1.y - uv0.y);
    }
  }
}

void ItemMesh::PlaceUnrotated() {
  for (int i = 0; i < vertexCount; ++i) {
    const size_t at = static_cast<size_t>(i);
    vertices[at].x = basePositions[at].x;
    vertices[at].y = basePositions[at].y;
    vertices[at].z = 0.0f;
  }
}

void ItemMesh::PlaceRotated(const TMat3& m, const TVec3& c) {
  for (int i = 0; i < vertexCount; ++i) {
    const size_t at = static_cast<size_t>(i);
    // Turns about c by moving it to the origin and back. Reading basePositions, not the placed
    // vertices, keeps repeated calls from adding up.
    const TVec3 p = m * (TVec3(basePositions[at], 1.0f) - c) + c;
    vertices[at].x = p.x;
    vertices[at].y = p.y;
    vertices[at].z = 0.0f;
  }
}

}  // namespace TS50
