/*
 * Turns a line's number into the sequence positions of its two ends.
 */
#include "sys/video/software/raster/primitive_assembly.h"

namespace TS50::video {

void LineAt(D3DPRIMITIVETYPE type, std::uint32_t k, std::uint32_t* from, std::uint32_t* to) {
  // Strip neighbours share a vertex: k = 2 gives 2, 3; any other type gives 4, 5.
  if (type == D3DPT_LINESTRIP) {
    *from = k;
    *to = k + 1;
  } else {
    *from = 2 * k;
    *to = 2 * k + 1;
  }
}

}  // namespace TS50::video
