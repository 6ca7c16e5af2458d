// The 256-bit forms of the span kernels, for processors with AVX2 (the caller checks). Each returns how
// many pixels it did: all of them, or none where the build has no such instructions.
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video::wide {

int ModulateAvx2(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                 const Channels& addend);
int BlendOverAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask);
int BilinearAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                 std::uint32_t* out, int count);

int FillAvx2(std::uint32_t* dst, std::uint32_t value, int count);
int BilinearColumnsAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill,
                        const std::int32_t* left, const std::int32_t* right, const std::int32_t* fx, int fy,
                        std::uint32_t* out, int count);

}  // namespace TS50::video::wide
