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
  std::uint64_t fastSpans = 0;         // lines drawn as the one run of one pixel row they light
  std::uint64_t framesKept = 0;        // batches not drawn, their target holding their picture already
  std::uint64_t batches = 0;           // batches recorded to their end (drawn or kept)
};

// Some of a draw's primitives, in submission order: those a band of rows may touch. A primitive counts
// in the statistics only in the band its firstBand entry names, so a primitive drawn in several bands
// counts once.
struct PrimitiveSubset {
  const std::uint32_t* primitives = nullptr;
  std::uint32_t count = 0;
  const std::uint16_t* firstBand = nullptr;  // by primitive number
  std::uint16_t band = 0;
};

// indices (already relative to vertices and validated) may be null for consecutive vertices; subset
// may be null for all primitiveCount primitives. varyings holds each vertex's program registers in a
// draw with programs (which draws filled triangles only), else null.
void DrawPrimitives(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                    const ScreenVertex* vertices, const std::uint32_t* indices, RasterStatistics* statistics,
                    const PrimitiveSubset* subset = nullptr, const Varyings* varyings = nullptr);

}  // namespace TS50::video
