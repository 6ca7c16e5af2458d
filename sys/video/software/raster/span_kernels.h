// Row operations of the specialised 2D path, vectorised where the processor allows. Each computes
// exactly what the general fragment pipeline computes for the same state, at every vector level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

// Rows of the target ahead of the one being written are fetched early: each row of a small rectangle
// lies on its own page, where the hardware prefetchers do not follow.
constexpr int kPrefetchRows = 4;
inline void PrefetchSpan(const std::uint32_t* first, int count) {
  constexpr int kCacheLine = 64;
  const char* begin = reinterpret_cast<const char*>(first);
  const char* last = reinterpret_cast<const char*>(first + (count - 1));
  for (const char* line = begin; line <= last; line += kCacheLine) __builtin_prefetch(line, 1);
  __builtin_prefetch(last, 1);  // the line the span ends in, when the steps above skipped past it
}

// Called with each row of rows (row counted from 0, at rowStart, count pixels, pitch apart) before it
// is written: fetches the row kPrefetchRows ahead, and at the first row the ones up to it.
inline void PrefetchRowsAhead(const std::uint32_t* rowStart, std::ptrdiff_t pitch, int count, int row, int rows) {
  if (row == 0) {
    for (int ahead = 0; ahead < kPrefetchRows && ahead < rows; ++ahead) PrefetchSpan(rowStart + ahead * pitch, count);
  }
  if (row + kPrefetchRows < rows) PrefetchSpan(rowStart + kPrefetchRows * pitch, count);
}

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

// How source colours reach the target: stage 0 as colour x multiplier / 255 + addend per channel (when
// modulate is set; ModulateSpan's arithmetic), then, where the resulting alpha is at least alphaRef,
// copied or blended over the target (BlendSpanOver's arithmetic) with orMask ORed in.
struct SpanWrite {
  bool over = false;
  bool modulate = false;
  Channels multiplier{255, 255, 255, 255};
  Channels addend{0, 0, 0, 0};
  int alphaRef = 0;
  std::uint32_t orMask = 0;
};

// rows rows of count pixels, source row r (src + r x srcPitch) onto dst + r x dstPitch, pitches in pixels;
// target rows are prefetched kPrefetchRows ahead.
void WriteRows(std::uint32_t* dst, std::ptrdiff_t dstPitch, const std::uint32_t* src, std::ptrdiff_t srcPitch,
               int count, int rows, const SpanWrite& write);

// rows rows of count pixels written with one source colour (stage 0 already applied: modulate is not
// read).
void FillRows(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t color, int count, int rows,
              const SpanWrite& write);

// Bilinear rows at any horizontal scale, in two passes whose sums equal BlendBilinear's exactly: every
// texel column the row reads is blended vertically once, then every pixel horizontally between two
// neighbouring columns.
//
// verticals[4 i + c] = channel c of (top[i] | alphaFill) x (128 - fy) + of (bottom[i] | alphaFill) x fy.
void BlendTexelRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fy,
                    std::uint16_t* verticals, int count);

// One column of BlendTexelRows, texels already ORed with alphaFill: for the odd column beside a row,
// where a call of the row form costs more than the column.
inline void BlendTexelColumn(std::uint32_t top, std::uint32_t bottom, int fy, std::uint16_t* vertical) {
  for (int channel = 0; channel < 4; ++channel) {
    vertical[channel] = static_cast<std::uint16_t>(static_cast<int>((top >> (8 * channel)) & 0xFF) * (128 - fy) +
                                                   static_cast<int>((bottom >> (8 * channel)) & 0xFF) * fy);
  }
}

// The weights of a horizontal fraction fx as the filtered row reads them.
constexpr std::uint32_t FilterWeights(int fx) {
  return static_cast<std::uint32_t>(fx) << 16 | static_cast<std::uint32_t>(128 - fx);
}

// Pixel i filters the vertical columns offsets[i] and offsets[i] + 1 with weights[i] (FilterWeights) and
// is written as write says.
void WriteFilteredRow(std::uint32_t* dst, const std::uint16_t* verticals, const std::int32_t* offsets,
                      const std::uint32_t* weights, int count, const SpanWrite& write);

// A row of Gouraud colours: pixel i has channel c (memory order) = value[c] + i x step[c] in 1/65536,
// rounded and clamped to 0..255 as RoundColorPlaneValue does.
void ShadeSpan(const std::int64_t value[4], const std::int64_t step[4], std::uint32_t* out, int count);

// One bilinear texel: the vector form of BlendBilinear.
std::uint32_t BilinearTexel(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx, int fy);

// A row of bilinear texels with one pair of fractions: out[i] blends top[i], top[i + 1], bottom[i] and
// bottom[i + 1], each ORed with alphaFill first. count + 1 texels of each row are read.
void BilinearSpan(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                  std::uint32_t* out, int count);

}  // namespace TS50::video
