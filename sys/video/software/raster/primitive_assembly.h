// Primitive types: which vertices make each primitive.
#pragma once

#include <cstdint>

#include "sys/video/d3d_types.h"

namespace TS50::video {

struct TriangleVertices {
  std::uint32_t v[3];   // positions in the vertex (or index) sequence
  int provoking;        // which of the three flat shading takes its colour from
  bool reverseWinding;  // odd triangles of a strip wind the other way
};

// Triangle number k of a list, strip or fan.
inline TriangleVertices TriangleAt(D3DPRIMITIVETYPE type, std::uint32_t k) {
  switch (type) {
    case D3DPT_TRIANGLESTRIP:
      return {{k, k + 1, k + 2}, 0, (k & 1) != 0};
    // A fan's flat colour comes from its second vertex; listing it first keeps the winding.
    case D3DPT_TRIANGLEFAN:
      return {{k + 1, k + 2, 0}, 0, false};
    default:
      return {{3 * k, 3 * k + 1, 3 * k + 2}, 0, false};
  }
}

// End points of line number k of a list or strip.
void LineAt(D3DPRIMITIVETYPE type, std::uint32_t k, std::uint32_t* from, std::uint32_t* to);

}  // namespace TS50::video
