// Texture sampling: addressing (wrap, mirror, clamp, border, mirror once), point or bilinear filtering of
// texture coordinates given in 1/128 texel, mip level selection, and cube faces chosen by direction.
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// The texel index a coordinate index maps to, or -1 when it falls on the border.
int AddressTexel(std::int64_t index, int size, DWORD mode);

bool IsLinearFilter(DWORD filter);

// One texel of level 0 as A8R8G8B8 (border colour or texel with alphaFill applied).
std::uint32_t FetchTexel(const SamplerSetup& sampler, std::int64_t column, std::int64_t row);

// s and t in 1/128 texel of level 0; texel centres lie at (i + 0.5) texels.
std::uint32_t SampleTexture(const SamplerSetup& sampler, std::int64_t s, std::int64_t t, bool linear);

// The same with the level chosen by the level of detail lod (log2 of the footprint in level-0 texels,
// bias not yet added): magnification or minification filter, then the mip filter between levels.
std::uint32_t SampleMipmapped(const SamplerSetup& sampler, std::int64_t s, std::int64_t t, float lod);

// The bilinear blend of four texels with 7-bit fractions: the one definition the vector path repeats.
std::uint32_t BlendBilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx, int fy);

// Cube face selection: the face (D3DCUBEMAP_FACES order) of the direction's major axis and the
// direction's coordinates within it, 0..1 across the face.
struct CubeFaceCoordinates {
  int face = 0;
  double s = 0.0;
  double t = 0.0;
};
// False for the zero or a non-finite direction.
bool ChooseCubeFace(double x, double y, double z, CubeFaceCoordinates* out);

// A program's texture read: (u, v) across a 2D texture, or the direction (u, v, w) into a cube, at the
// most detailed level with the magnification filter. Channels 0..1 in red, green, blue, alpha order;
// an unbound sampler reads (0, 0, 0, 1).
ProgramRegister SampleForProgram(const SamplerSetup& sampler, float u, float v, float w);

}  // namespace TS50::video
