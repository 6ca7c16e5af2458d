/*
 * Creates the shared buffers on first use; freeing assigns an empty pair, because clearing the
 * vectors would keep their memory.
 */
#include "core/model3d/silhouette_buffers.h"

namespace TS50 {

TSilhouetteBuffers& GetSilhouetteBuffers() {
  static TSilhouetteBuffers buffers;
  return buffers;
}

void FreeSilhouetteBuffers() { GetSilhouetteBuffers() = TSilhouetteBuffers(); }

}  // namespace TS50
