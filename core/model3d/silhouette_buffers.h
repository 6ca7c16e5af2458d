// The two process-wide scratch buffers of the 3D silhouette outlines, shared by every silhouette and
// grown on demand: per-vertex facing values and outline vertices (the 2D quad format). Main thread only.
#pragma once

#include <vector>

#include "core/render/vertex_array.h"

namespace TS50 {

struct TSilhouetteBuffers {
  std::vector<float> facing;
  std::vector<TColorVertex> outline;
};

TSilhouetteBuffers& GetSilhouetteBuffers();

// Frees both buffers (their capacities become 0); the application shell's shut-down does it first.
void FreeSilhouetteBuffers();

}  // namespace TS50
