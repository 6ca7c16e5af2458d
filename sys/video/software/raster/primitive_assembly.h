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
TriangleVertices TriangleAt(D3DPRIMITIVETYPE type, std::uint32_t k);

// End points of line number k of a list or strip.
void LineAt(D3DPRIMITIVETYPE type, std::uint32_t k, std::uint32_t* from, std::uint32_t* to);

}  // namespace TS50::video
