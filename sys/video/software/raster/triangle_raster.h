// The general triangle rasteriser: every covered pixel goes through the full fragment pipeline.
#pragma once

#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

void RasterizeTriangle(const DrawSetup& draw, const TriangleSetup& setup);

}  // namespace TS50::video
