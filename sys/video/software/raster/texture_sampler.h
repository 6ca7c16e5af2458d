// Texture sampling: addressing (wrap, mirror, clamp, border, mirror once) and point or bilinear
// filtering of texture coordinates given in 1/128 texel.
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// The texel index a coordinate index maps to, or -1 when it falls on the border.
int AddressTexel(std::int64_t index, int size, DWORD mode);

bool IsLinearFilter(DWORD filter);

// One texel as A8R8G8B8 (border colour or texel with alphaFill applied).
std::uint32_t FetchTexel(const SamplerSetup& sampler, std::int64_t column, std::int64_t row);

// s and t in 1/128 texel; texel centres lie at (i + 0.5) texels.
std::uint32_t SampleTexture(const SamplerSetup& sampler, std::int64_t s, std::int64_t t, bool linear);

// The bilinear blend of four texels with 7-bit fractions: the one definition the vector path repeats.
std::uint32_t BlendBilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx, int fy);

}  // namespace TS50::video
