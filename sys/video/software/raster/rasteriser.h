// The rasteriser's entry: primitives of one draw call, dispatched to the specialised 2D path when it
// applies and to the general path otherwise.
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// How the triangles of draw calls were drawn.
struct RasterStatistics {
  std::uint64_t fastRectangles = 0;    // triangle pairs drawn by the specialised 2D path
  std::uint64_t fastTriangles = 0;     // single triangles drawn by a specialised path
  std::uint64_t generalTriangles = 0;  // triangles drawn by the general path
};

// indices (already relative to vertices and validated) may be null for consecutive vertices.
void DrawPrimitives(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                    const ScreenVertex* vertices, const std::uint32_t* indices, RasterStatistics* statistics);

}  // namespace TS50::video
