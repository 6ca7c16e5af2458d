// The general per-pixel pipeline: texture stage 0, the specular sum, alpha test, depth test, blending and the write.
// It is the reference every specialised path is checked against.
#pragma once

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

template <class T>
bool CompareValues(DWORD func, T value, T reference) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < reference;
    case D3DCMP_EQUAL:
      return value == reference;
    case D3DCMP_LESSEQUAL:
      return value <= reference;
    case D3DCMP_GREATER:
      return value > reference;
    case D3DCMP_NOTEQUAL:
      return value != reference;
    case D3DCMP_GREATEREQUAL:
      return value >= reference;
    default:
      return true;  // D3DCMP_ALWAYS
  }
}

// Whether a stage operation takes the texture among its arguments.
bool StageOpReadsTexture(DWORD op, DWORD arg1, DWORD arg2);

// Stage 0. A stage whose operation takes the texture while none is bound passes the diffuse colour on.
Channels CombineStage(const PixelSetup& setup, const Channels& texel, const FragmentInput& input);

// The blended colour of a source over a destination, before the write mask.
Channels BlendColors(const BlendSetup& blend, const Channels& source, const Channels& destination);

// Runs one fragment at pixel (x, y), which lies inside the target (and the depth buffer when one is used).
void ShadeFragment(const PixelSetup& setup, int x, int y, const FragmentInput& input);

// What follows the stage (or a pixel program): alpha test, depth test, blending and the write.
void WriteFragment(const PixelSetup& setup, int x, int y, float z, const Channels& source);

}  // namespace TS50::video
