// The 256-bit forms of the span kernels, for processors with AVX2 (the caller checks). Each returns how
// many pixels (or rows) it did: all of them, or none where the build has no such instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/video/software/raster/span_kernels.h"

namespace TS50::video::wide {

int ModulateAvx2(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                 const Channels& addend);
int BlendOverAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask);
int BilinearAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                 std::uint32_t* out, int count);
int FillAvx2(std::uint32_t* dst, std::uint32_t value, int count);

int WriteRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, const std::uint32_t* src, std::ptrdiff_t srcPitch,
                  int count, int rows, const SpanWrite& write);
int FillRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t value, int count, int rows);
// color's alpha lies in 1..254 and passes the alpha test.
int BlendSolidRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t color, int count, int rows,
                       std::uint32_t orMask);
int BlendTexelRowsAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fy,
                       std::uint16_t* verticals, int count);
// Every channel's values along the row fit 32 bits with room to round.
int ShadeAvx2(const std::int32_t value[4], const std::int32_t step[4], std::uint32_t* out, int count);
int WriteFilteredRowAvx2(std::uint32_t* dst, const std::uint16_t* verticals, const std::int32_t* offsets,
                         const std::uint32_t* weights, int count, const SpanWrite& write);

}  // namespace TS50::video::wide
