// The 3D vertex stage of a draw: vertices read, lit or run through the vertex program, clipped in
// homogeneous space and projected to render-target pixels. Pre-transformed vertices and 2D draws
// without clipping or lighting take the plain transform in vertex_input.h instead.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/video/software/geometry/vertex_lighting.h"
#include "sys/video/software/raster/pixel_program.h"
#include "sys/video/software/raster/vertex_input.h"

namespace TS50::video {

struct GeometrySetup {
  VertexTransform transform;
  const LightingSetup* lighting = nullptr;  // null when lighting is off
  const VertexProgram* program = nullptr;   // replaces transform and lighting when set
  const std::vector<ProgramRegister>* constants = nullptr;
  bool clipping = true;
  bool flat = false;  // clipped pieces take their primitive's provoking colours
  DWORD cullMode = D3DCULL_CCW;
};

// What the rasteriser is to draw.
struct GeometryResult {
  D3DPRIMITIVETYPE type;
  std::uint32_t primitiveCount;
  bool clipped;  // primitives became a list of pieces: draw without indices; culling is already done
};

// Processes count vertices at data; indices (relative, validated, may be null) name the primitives.
// vertices receives the screen vertices, varyings the program registers (left empty without a program).
GeometryResult ProcessGeometry(const std::uint8_t* data, UINT stride, UINT count, const VertexLayout& layout,
                               const GeometrySetup& setup, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                               const std::uint32_t* indices, std::vector<ScreenVertex>* vertices,
                               std::vector<Varyings>* varyings);

}  // namespace TS50::video
