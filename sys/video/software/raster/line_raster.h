// Lines by the diamond-exit rule and single-pixel points.
//
// Each pixel owns a diamond |dx| + |dy| < 1/2 around its centre, closed on its two lower edges and its
// bottom corner. A line lights a pixel when it leaves the pixel's diamond, so a line that ends inside a
// diamond does not light that pixel, unless D3DRS_LASTPIXEL asks for the last pixel. A point lights the
// pixel whose centre lies in [x - 1/2, x + 1/2) x [y - 1/2, y + 1/2).
#pragma once

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// flatColor is the vertex whose colours flat shading uses.
void RasterizeLine(const DrawSetup& draw, const ScreenVertex& from, const ScreenVertex& to,
                   const ScreenVertex& flatColor);

void RasterizePoint(const DrawSetup& draw, const ScreenVertex& point);

}  // namespace TS50::video
