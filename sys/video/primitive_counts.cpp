/*
 * Converts between primitive and vertex counts with one formula per primitive type. Going back to
 * primitives drops incomplete ones: 8 vertices make 2 triangles as a list but 6 as a strip.
 */
#include "sys/video/primitive_counts.h"

namespace TS50::video {

std::uint64_t VerticesForPrimitives(D3DPRIMITIVETYPE type, std::uint64_t primitiveCount) {
  // Otherwise a strip of no triangles would claim 2 vertices.
  if (primitiveCount == 0) return 0;
  switch (type) {
    case D3DPT_POINTLIST:
      return primitiveCount;
    case D3DPT_LINELIST:
      return 2 * primitiveCount;
    case D3DPT_LINESTRIP:
      return primitiveCount + 1;
    case D3DPT_TRIANGLELIST:
      return 3 * primitiveCount;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitiveCount + 2;
    default:
      return 0;
  }
}

std::uint32_t PrimitivesForVertices(D3DPRIMITIVETYPE type, std::uint32_t vertexCount) {
  switch (type) {
    case D3DPT_POINTLIST:
      return vertexCount;
    case D3DPT_LINELIST:
      return vertexCount / 2;
    case D3DPT_LINESTRIP:
      // The subtraction is unsigned, so without the test 0 vertices would wrap to 4294967295.
      return vertexCount >= 2 ? vertexCount - 1 : 0;
    case D3DPT_TRIANGLELIST:
      return vertexCount / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return vertexCount >= 3 ? vertexCount - 2 : 0;
    default:
      return 0;
  }
}

}  // namespace TS50::video
