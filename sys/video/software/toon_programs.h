// The software device's built-in programs: the toon-shading pair, computed in float with the output
// clamped, as their shader models define the operations.
#pragma once

#include "sys/video/builtin_programs.h"
#include "sys/video/software/raster/pixel_program.h"

namespace TS50::video {

// The C++ object that runs a built-in program, or null (kNone, or a program of the other kind).
const VertexProgram* FindVertexProgram(BuiltInProgram program);
const PixelProgram* FindPixelProgram(BuiltInProgram program);

}  // namespace TS50::video
