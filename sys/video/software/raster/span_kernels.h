// Row operations of the specialised 2D path, vectorised where the processor allows. Each computes
// exactly what the general fragment pipeline computes for the same state, at every vector level.
#pragma once

#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

enum class VectorLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The widest level this processor runs.
VectorLevel BestVectorLevel();
// Selects the level the kernels use (at most the best one); tests run every level in turn.
void SetVectorLevel(VectorLevel level);
VectorLevel CurrentVectorLevel();

// out = in x multiplier / 255 + addend per channel (both in channel order); in and out may coincide.
void ModulateSpan(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                  const Channels& addend);

// Source over destination with the source's alpha on all four channels:
// dst = (src x a + dst x (255 - a)) / 255. Pixels whose alpha is below alphaRef keep dst; orMask is ORed
// into every written pixel.
void BlendSpanOver(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask);

// dst = src | orMask where the source alpha is at least alphaRef.
void CopySpan(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask);

// dst = value on every pixel: plain stores, nothing read.
void FillSpan(std::uint32_t* dst, std::uint32_t value, int count);

// One bilinear texel: the vector form of BlendBilinear.
std::uint32_t BilinearTexel(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx, int fy);

// A row of bilinear texels with one pair of fractions: out[i] blends top[i], top[i + 1], bottom[i] and
// bottom[i + 1], each ORed with alphaFill first. count + 1 texels of each row are read.
void BilinearSpan(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                  std::uint32_t* out, int count);

// A row of bilinear texels with one vertical fraction fy and per pixel i a horizontal one fx[i]: out[i]
// blends top and bottom at columns left[i] and right[i] (already clamped), each ORed with alphaFill.
void BilinearColumnsSpan(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill,
                         const std::int32_t* left, const std::int32_t* right, const std::int32_t* fx, int fy,
                         std::uint32_t* out, int count);

}  // namespace TS50::video
