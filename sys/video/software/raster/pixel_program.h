// The programmable stages as the rasteriser sees them: a vertex program turns one vertex into a clip-space
// position and the registers the pixel program reads; a pixel program turns the interpolated registers
// into a colour. The device's programs are built-in C++ objects, stateless, living as long as the process.
#pragma once

#include <vector>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// One vertex's inputs as a declaration with position, normal and texture coordinates delivers them;
// missing elements read as (0, 0, 0, 1).
struct ProgramVertexInput {
  ProgramRegister position{0.0f, 0.0f, 0.0f, 1.0f};
  ProgramRegister normal{0.0f, 0.0f, 0.0f, 1.0f};
  ProgramRegister texCoord{0.0f, 0.0f, 0.0f, 1.0f};
};

class VertexProgram {
 public:
  virtual void Run(const ProgramVertexInput& input, const std::vector<ProgramRegister>& constants,
                   double clipPosition[4], Varyings* out) const = 0;

 protected:
  ~VertexProgram() = default;
};

class PixelProgram {
 public:
  // The pixel's colour, every channel already clamped to 0..255.
  virtual Channels Shade(const ProgramSetup& setup, const Varyings& registers) const = 0;

 protected:
  ~PixelProgram() = default;
};

}  // namespace TS50::video
