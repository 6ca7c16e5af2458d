// How vertex counts and primitive counts relate for each primitive type.
#pragma once

#include <cstdint>

#include "sys/video/d3d_types.h"

namespace TS50::video {

// Vertices (or indices) that primitiveCount primitives of the type read; 0 for an unknown type.
std::uint64_t VerticesForPrimitives(D3DPRIMITIVETYPE type, std::uint64_t primitiveCount);

// Whole primitives that vertexCount vertices (or indices) make: 0 when they are too few for one
// (strips and fans under 3, line strips under 2) or the type is unknown, never a negative count.
std::uint32_t PrimitivesForVertices(D3DPRIMITIVETYPE type, std::uint32_t vertexCount);

}  // namespace TS50::video
