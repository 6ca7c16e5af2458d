#include "sys/video/software/raster/primitive_assembly.h"

namespace TS50::video {

TriangleVertices TriangleAt(D3DPRIMITIVETYPE type, std::uint32_t k) {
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

void LineAt(D3DPRIMITIVETYPE type, std::uint32_t k, std::uint32_t* from, std::uint32_t* to) {
  if (type == D3DPT_LINESTRIP) {
    *from = k;
    *to = k + 1;
  } else {
    *from = 2 * k;
    *to = 2 * k + 1;
  }
}

}  // namespace TS50::video
