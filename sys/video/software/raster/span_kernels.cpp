/*
 * Processes runs of 32-bit pixels: modulating, blending, copying, filling, bilinear filtering and
 * colour ramps. Most public functions try the widest vector level allowed, then SSE2 on what is
 * left, then a scalar loop for the last pixels; the vector kernels return how many pixels they
 * finished, which is where the next stage starts. The stages must round identically, or a pixel's
 * colour would depend on its place in the run. WriteRows and WriteFilteredRow combine these steps
 * through WriteChunk, using small stack buffers. The chosen level is one process-wide atomic that
 * every call reads.
 */
#include "sys/video/software/raster/span_kernels.h"

#include <algorithm>
#include <atomic>

#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/span_kernels_wide.h"
#include "sys/video/software/raster/texture_sampler.h"
#include "sys/video/software/raster/triangle_setup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TS50::video {

namespace {

VectorLevel DetectBestLevel() {
#if defined(__x86_64__) || defined(__i386__)
  // AVX2 is asked of the running processor, while SSE2 below is settled when the code is compiled.
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
#if defined(__SSE2__)
  return VectorLevel::kSse2;
#else
  return VectorLevel::kScalar;
#endif
}

std::atomic<int>& LevelSetting() {
  // Initialised on first use, so the processor is queried once for the setting, and C++ makes that
  // initialisation thread-safe.
  static std::atomic<int> level{static_cast<int>(DetectBestLevel())};
  return level;
}

// Relies on the enumerators rising from scalar through SSE2 to AVX2, so a higher level also allows
// the lower ones to finish its remainder. Relaxed order is enough because the level guards no
// other data.
bool Use(VectorLevel level) { return LevelSetting().load(std::memory_order_relaxed) >= static_cast<int>(level); }

#if defined(__SSE2__)

// x / 255 rounded for 16-bit lanes holding at most 65025: (y + (y >> 8)) >> 8 with y = x + 128, which is
// (y x 257) >> 16 for every 16-bit y.
inline __m128i Div255Lanes(__m128i x) {
  // The largest input, 65025, becomes 65153 and still fits 16 unsigned bits; 65153 x 257 >> 16 is
  // 255. The high multiply must be the unsigned one, since such values look negative as signed.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i BroadcastAlpha(__m128i pixels16) {
  // 0xFF picks word 3, the alpha, for all four words of a half; the two shuffles treat one pixel
  // each.
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  // Works bit by bit, so each lane of the mask must be all ones or all zeros, as the compare
  // instructions produce.
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

int ModulateSse2(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                 const Channels& addend) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mul = _mm_setr_epi16(static_cast<short>(multiplier[0]), static_cast<short>(multiplier[1]),
                                     static_cast<short>(multiplier[2]), static_cast<short>(multiplier[3]),
                                     static_cast<short>(multiplier[0]), static_cast<short>(multiplier[1]),
                                     static_cast<short>(multiplier[2]), static_cast<short>(multiplier[3]));
  const __m128i add =
      _mm_setr_epi16(static_cast<short>(addend[0]), static_cast<short>(addend[1]), static_cast<short>(addend[2]),
                     static_cast<short>(addend[3]), static_cast<short>(addend[0]), static_cast<short>(addend[1]),
                     static_cast<short>(addend[2]), static_cast<short>(addend[3]));
  int i = 0;
  // Takes whole groups of four and returns the count done, a multiple of four; the caller handles
  // the rest.
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Products up to 255 x 255 overflow a signed word, but the low 16 bits are exact and
    // Div255Lanes reads them as unsigned.
    const __m128i lo = _mm_add_epi16(Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), mul)), add);
    const __m128i hi = _mm_add_epi16(Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), mul)), add);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

int BlendOverSse2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(255);
  const __m128i opaque = _mm_set1_epi32(255);
  const __m128i orLanes = _mm_set1_epi32(static_cast<int>(orMask));
  // SSE2 has a signed greater-than but no greater-or-equal, so alpha >= alphaRef is tested as
  // alpha > alphaRef - 1: with 128, alpha 128 passes and 127 fails. A reference of 0 passes
  // everything and 256 nothing, which is why the opaque shortcut checks alphaRef as well.
  const __m128i reference = _mm_set1_epi32(alphaRef - 1);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i alpha = _mm_srli_epi32(s, 24);
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    // All opaque and passing the alpha test: the source wins.
    if (alphaRef <= 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
      // At alpha 255 the destination's weight is 0, so the target need not be read.
      _mm_storeu_si128(out, _mm_or_si128(s, orLanes));
      continue;
    }
    const __m128i d = _mm_loadu_si128(out);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero);
    const __m128i sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i aLo = BroadcastAlpha(sLo);
    const __m128i aHi = BroadcastAlpha(sHi);
    // XOR with 255 equals 255 - a for 8-bit values. The two weights add up to 255, so the sum
    // never exceeds 65025: source 200 over 100 at alpha 128 is 25600 + 12700 = 38300, which gives
    // 150.
    const __m128i lo = Div255Lanes(_mm_add_epi16(
        _mm_mullo_epi16(sLo, aLo), _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(aLo, ones))));
    const __m128i hi = Div255Lanes(_mm_add_epi16(
        _mm_mullo_epi16(sHi, aHi), _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(aHi, ones))));
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), orLanes);
    // Pixels failing the alpha test are stored back as they were, without orMask, just as the
    // scalar loop skips them.
    _mm_storeu_si128(out, Select(_mm_cmpgt_epi32(alpha, reference), blended, d));
  }
  return i;
}

int CopySse2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask) {
  const __m128i orLanes = _mm_set1_epi32(static_cast<int>(orMask));
  const __m128i reference = _mm_set1_epi32(alphaRef - 1);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i pass = _mm_cmpgt_epi32(_mm_srli_epi32(s, 24), reference);
    // The whole group is written in any case; lanes that fail the test get their old value back.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(pass, _mm_or_si128(s, orLanes), d));
  }
  return i;
}

// Four texels blended per channel with madd: pairs (left, right) of the top and bottom rows.
inline __m128i BilinearPair(__m128i topPairs, __m128i bottomPairs, __m128i topWeights, __m128i bottomWeights) {
  // The four weights sum to 128 x 128 = 16384, so a channel's sum is at most 255 x 16384 and fits
  // 32 bits. Adding 8192, half the divisor, before shifting by 14 rounds to nearest.
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(topPairs, topWeights), _mm_madd_epi16(bottomPairs, bottomWeights));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
}

int BilinearSse2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                 std::uint32_t* out, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fill = _mm_set1_epi32(static_cast<int>(alphaFill));
  // The low half of each lane weights the left texel and the high half the right one, matching the
  // interleaving below. For fx = 32 and fy = 64 both rows get 6144 and 2048, together 16384.
  const __m128i topWeights = _mm_set1_epi32((fx * (128 - fy) << 16) | ((128 - fx) * (128 - fy)));
  const __m128i bottomWeights = _mm_set1_epi32((fx * fy << 16) | ((128 - fx) * fy));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto load = [&](const std::uint32_t* at) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fill);
    };
    // The right neighbours are read one texel further on, so both rows must have count + 1
    // readable texels.
    const __m128i a = load(top + i), b = load(top + i + 1), c = load(bottom + i), d = load(bottom + i + 1);
    // Interleaving the bytes puts the left and right value of a channel side by side, so that
    // after widening one multiply-add weights both.
    const __m128i topLo = _mm_unpacklo_epi8(a, b), topHi = _mm_unpackhi_epi8(a, b);
    const __m128i bottomLo = _mm_unpacklo_epi8(c, d), bottomHi = _mm_unpackhi_epi8(c, d);
    const __m128i p0 =
        BilinearPair(_mm_unpacklo_epi8(topLo, zero), _mm_unpacklo_epi8(bottomLo, zero), topWeights, bottomWeights);
    const __m128i p1 =
        BilinearPair(_mm_unpackhi_epi8(topLo, zero), _mm_unpackhi_epi8(bottomLo, zero), topWeights, bottomWeights);
    const __m128i p2 =
        BilinearPair(_mm_unpacklo_epi8(topHi, zero), _mm_unpacklo_epi8(bottomHi, zero), topWeights, bottomWeights);
    const __m128i p3 =
        BilinearPair(_mm_unpackhi_epi8(topHi, zero), _mm_unpackhi_epi8(bottomHi, zero), topWeights, bottomWeights);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  return i;
}

// dst = (s x a + dst x (255 - a)) / 255 per channel, s x a given per channel as source.
int BlendSolidSse2(std::uint32_t* dst, const Channels& source, int alpha, int count, std::uint32_t orMask) {
  const __m128i zero = _mm_setzero_si128();
  // The premultiplied source reaches 65025; the cast to short keeps its bit pattern, and later
  // arithmetic treats the lanes as unsigned.
  const __m128i sourceLanes =
      _mm_setr_epi16(static_cast<short>(source[0]), static_cast<short>(source[1]), static_cast<short>(source[2]),
                     static_cast<short>(source[3]), static_cast<short>(source[0]), static_cast<short>(source[1]),
                     static_cast<short>(source[2]), static_cast<short>(source[3]));
  const __m128i inverse = _mm_set1_epi16(static_cast<short>(255 - alpha));
  const __m128i orLanes = _mm_set1_epi32(static_cast<int>(orMask));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d = _mm_loadu_si128(at);
    const __m128i lo = Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), sourceLanes));
    const __m128i hi = Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), sourceLanes));
    _mm_storeu_si128(at, _mm_or_si128(_mm_packus_epi16(lo, hi), orLanes));
  }
  return i;
}

int BlendTexelRowsSse2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fy,
                       std::uint16_t* verticals, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fill = _mm_set1_epi32(static_cast<int>(alphaFill));
  // The weights sum to 128, so a result is at most 255 x 128 = 32640. That stays positive as a
  // signed word, which the multiply-add in FilterPixelSse2 requires.
  const __m128i topWeight = _mm_set1_epi16(static_cast<short>(128 - fy));
  const __m128i bottomWeight = _mm_set1_epi16(static_cast<short>(fy));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i t = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)), fill);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)), fill);
    auto blend = [&](__m128i topHalf, __m128i bottomHalf) {
      return _mm_add_epi16(_mm_mullo_epi16(topHalf, topWeight), _mm_mullo_epi16(bottomHalf, bottomWeight));
    };
    // A texel becomes four 16-bit values, hence the factor 4; four texels fill two vectors.
    __m128i* out = reinterpret_cast<__m128i*>(verticals + 4 * i);
    _mm_storeu_si128(out, blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(out + 1, blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
  }
  return i;
}

// One filtered pixel as four 32-bit channels: its two vertical columns interleaved channel by channel,
// weighted in one multiply-add.
inline __m128i FilterPixelSse2(const std::uint16_t* verticals, std::int32_t offset, std::uint32_t weights) {
  // Loads two neighbouring columns, so verticals must hold a column after the one at the largest
  // offset.
  const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(verticals + 4 * offset));
  const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
  // The low half of weights applies to the left column and the high half to the right. The columns
  // already carry a factor of 128, so the total scale is again 2^14.
  const __m128i sum = _mm_madd_epi16(interleaved, _mm_set1_epi32(static_cast<int>(weights)));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
}

int FilterRowSse2(const std::uint16_t* verticals, const std::int32_t* offsets, const std::uint32_t* weights,
                  std::uint32_t* out, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p0 = FilterPixelSse2(verticals, offsets[i], weights[i]);
    const __m128i p1 = FilterPixelSse2(verticals, offsets[i + 1], weights[i + 1]);
    const __m128i p2 = FilterPixelSse2(verticals, offsets[i + 2], weights[i + 2]);
    const __m128i p3 = FilterPixelSse2(verticals, offsets[i + 3], weights[i + 3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
  }
  return i;
}

#endif

// Rows go through a buffer of this many pixels at the levels below the widest.
constexpr int kChunk = 64;

// Modulates (when asked) and writes count <= kChunk source pixels, through the span kernels.
void WriteChunk(std::uint32_t* dst, const std::uint32_t* src, int count, const SpanWrite& write,
                std::uint32_t* scratch) {
  // The modulated pixels go to scratch, which leaves the caller's source untouched; scratch must
  // have room for count pixels.
  if (write.modulate) {
    ModulateSpan(src, scratch, count, write.multiplier, write.addend);
    src = scratch;
  }
  if (write.over) {
    BlendSpanOver(dst, src, count, write.alphaRef, write.orMask);
  } else {
    CopySpan(dst, src, count, write.alphaRef, write.orMask);
  }
}

}  // namespace

VectorLevel BestVectorLevel() { return DetectBestLevel(); }

void SetVectorLevel(VectorLevel level) {
  const int best = static_cast<int>(DetectBestLevel());
  // A request above what the machine supports is lowered to the best level, so no kernel runs
  // without its instructions.
  LevelSetting().store(static_cast<int>(level) < best ? static_cast<int>(level) : best);
}

VectorLevel CurrentVectorLevel() { return static_cast<VectorLevel>(LevelSetting().load()); }

void ModulateSpan(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                  const Channels& addend) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) {
    i = wide::ModulateAvx2(in, out, count, multiplier, addend);
  }
#if defined(__SSE2__)
  // SSE2 takes over where AVX2 stopped, or starts at 0 without it. At the SSE2 level a run of 7
  // pixels is 4 in the vector loop and 3 in the scalar one.
  if (Use(VectorLevel::kSse2)) i += ModulateSse2(in + i, out + i, count - i, multiplier, addend);
#endif
  for (; i < count; ++i) {
    Channels c = UnpackColor(in[i]);
    for (int channel = 0; channel < 4; ++channel) {
      // Multiplier plus addend must not exceed 255 in any channel: the sum is not clamped here,
      // and PackColor would carry an excess into the next channel.
      c[channel] = Div255Shift(c[channel] * multiplier[channel]) + addend[channel];
    }
    out[i] = PackColor(c);
  }
}

void BlendSpanOver(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::BlendOverAvx2(dst, src, count, alphaRef, orMask);
#if defined(__SSE2__)
  if (Use(VectorLevel::kSse2)) i += BlendOverSse2(dst + i, src + i, count - i, alphaRef, orMask);
#endif
  for (; i < count; ++i) {
    const std::uint32_t s = src[i];
    const int a = static_cast<int>(s >> 24);
    // A rejected pixel keeps its old value entirely; orMask is not applied to it either.
    if (a < alphaRef) continue;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = static_cast<int>((s >> shift) & 0xFF);
      const int dc = static_cast<int>((dst[i] >> shift) & 0xFF);
      // Alpha goes through the same formula as the colours, so the stored alpha is a blend too
      // unless orMask forces its bits on.
      out |= static_cast<std::uint32_t>(Div255Shift(sc * a + dc * (255 - a))) << shift;
    }
    dst[i] = out | orMask;
  }
}

void CopySpan(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask) {
  int i = 0;
#if defined(__SSE2__)
  // There is no AVX2 stage here; SSE2 is the widest step for plain copies.
  if (Use(VectorLevel::kSse2)) i = CopySse2(dst, src, count, alphaRef, orMask);
#endif
  for (; i < count; ++i) {
    if (static_cast<int>(src[i] >> 24) >= alphaRef) dst[i] = src[i] | orMask;
  }
}

void FillSpan(std::uint32_t* dst, std::uint32_t value, int count) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::FillAvx2(dst, value, count);
  // Finishes what AVX2 left, or does the whole run at the lower levels; a count of zero or less
  // writes nothing.
  for (; i < count; ++i) dst[i] = value;
}

std::uint32_t BilinearTexel(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx,
                            int fy) {
#if defined(__SSE2__)
  if (Use(VectorLevel::kSse2)) {
    // The one-pixel form of BilinearSse2: the same pairing, weights and rounding, with the result
    // taken from the lowest lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i topPair = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c00)), _mm_cvtsi32_si128(static_cast<int>(c10))), zero);
    const __m128i bottomPair = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c01)), _mm_cvtsi32_si128(static_cast<int>(c11))), zero);
    const __m128i sum =
        BilinearPair(topPair, bottomPair, _mm_set1_epi32((fx * (128 - fy) << 16) | ((128 - fx) * (128 - fy))),
                     _mm_set1_epi32((fx * fy << 16) | ((128 - fx) * fy)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, zero), zero)));
  }
#endif
  return BlendBilinear(c00, c10, c01, c11, fx, fy);
}

void BilinearSpan(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                  std::uint32_t* out, int count) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::BilinearAvx2(top, bottom, alphaFill, fx, fy, out, count);
#if defined(__SSE2__)
  if (Use(VectorLevel::kSse2)) i += BilinearSse2(top + i, bottom + i, alphaFill, fx, fy, out + i, count - i);
#endif
  for (; i < count; ++i) {
    // alphaFill is ORed in before filtering. With 0xFF in all four alphas the weights add up to
    // the full scale, so the filtered alpha stays exactly 255.
    out[i] = BilinearTexel(top[i] | alphaFill, top[i + 1] | alphaFill, bottom[i] | alphaFill, bottom[i + 1] | alphaFill,
                           fx, fy);
  }
}

void WriteRows(std::uint32_t* dst, std::ptrdiff_t dstPitch, const std::uint32_t* src, std::ptrdiff_t srcPitch,
               int count, int rows, const SpanWrite& write) {
  // Any result other than rows makes the loop below start again at row 0, so the AVX2 routine has
  // to finish the whole block or leave it alone; a half-done block would be blended twice.
  if (Use(VectorLevel::kAvx2) && wide::WriteRowsAvx2(dst, dstPitch, src, srcPitch, count, rows, write) == rows) return;
  std::uint32_t scratch[kChunk];
  for (int row = 0; row < rows; ++row, dst += dstPitch, src += srcPitch) {
    PrefetchRowsAhead(dst, dstPitch, count, row, rows);
    // A row of 150 pixels is handled as 64, 64 and 22, so scratch never needs more than kChunk
    // entries.
    for (int done = 0; done < count; done += kChunk) {
      WriteChunk(dst + done, src + done, std::min(kChunk, count - done), write, scratch);
    }
  }
}

void FillRows(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t color, int count, int rows,
              const SpanWrite& write) {
  const int alpha = static_cast<int>(color >> 24);
  if (alpha < write.alphaRef || count <= 0) return;  // the alpha test passes every pixel or none
  if (!write.over || alpha == 255) {
    // Copied, or opaque over anything: plain stores, nothing of the target read.
    const std::uint32_t value = color | write.orMask;
    // As in WriteRows, a return value other than rows means the plain loop fills the block from
    // its first row.
    if (Use(VectorLevel::kAvx2) && wide::FillRowsAvx2(dst, dstPitch, value, count, rows) == rows) return;
    for (int row = 0; row < rows; ++row, dst += dstPitch) FillSpan(dst, value, count);
    return;
  }
  if (Use(VectorLevel::kAvx2) && wide::BlendSolidRowsAvx2(dst, dstPitch, color, count, rows, write.orMask) == rows) {
    return;
  }
  const Channels c = UnpackColor(color);
  // The colour is the same for the whole block, so its product with alpha is computed once. Red
  // 200 at alpha 128 becomes 25600, and a destination of 100 adds 12700 to give 150.
  const Channels source{c[0] * alpha, c[1] * alpha, c[2] * alpha, c[3] * alpha};
  for (int row = 0; row < rows; ++row, dst += dstPitch) {
    int i = 0;
#if defined(__SSE2__)
    if (Use(VectorLevel::kSse2)) i = BlendSolidSse2(dst, source, alpha, count, write.orMask);
#endif
    for (; i < count; ++i) {
      std::uint32_t out = 0;
      for (int channel = 0; channel < 4; ++channel) {
        const int d = static_cast<int>((dst[i] >> (8 * channel)) & 0xFF);
        // Rounds like Div255Lanes, so the last pixels of a row match those from the vector loop.
        out |= static_cast<std::uint32_t>(Div255Shift(source[channel] + d * (255 - alpha))) << (8 * channel);
      }
      dst[i] = out | write.orMask;
    }
  }
}

void ShadeSpan(const std::int64_t value[4], const std::int64_t step[4], std::uint32_t* out, int count) {
  if (count <= 0) return;
  // The vector levels step in 32 bits: every value the row reaches (eight pixels past its end included,
  // which are computed and dropped) must fit with room to round.
  constexpr std::int64_t kLimit = std::int64_t{1} << 30;
  bool narrow = true;
  std::int32_t value32[4], step32[4];
  for (int c = 0; c < 4; ++c) {
    // The values change linearly, so checking the first and the last bounds all those between. The
    // check is done in 64 bits, before anything is narrowed.
    const std::int64_t last = value[c] + (count + 8) * step[c];
    narrow = narrow && value[c] > -kLimit && value[c] < kLimit && last > -kLimit && last < kLimit;
    // These casts may cut off high bits, but the copies are used only when narrow holds, and then
    // the step fits as well, being a fraction of the distance between two bounded values.
    value32[c] = static_cast<std::int32_t>(value[c]);
    step32[c] = static_cast<std::int32_t>(step[c]);
  }
  int i = 0;
  if (narrow && Use(VectorLevel::kAvx2)) i = wide::ShadeAvx2(value32, step32, out, count);
#if defined(__SSE2__)
  // Requires i == 0 because v starts at the first pixel's value; after a partial AVX2 run it would
  // restart the ramp in the wrong place.
  if (narrow && i == 0 && Use(VectorLevel::kSse2)) {
    __m128i v = _mm_setr_epi32(value32[0], value32[1], value32[2], value32[3]);
    const __m128i steps = _mm_setr_epi32(step32[0], step32[1], step32[2], step32[3]);
    // The ramps carry 16 fraction bits. Adding half before the shift rounds to nearest: 100.5 is
    // 6586368, plus 32768 is 6619136, and shifting by 16 gives 101.
    const __m128i half = _mm_set1_epi32(1 << 15);
    for (; i + 4 <= count; i += 4) {
      __m128i rounded[4];
      for (__m128i& pixel : rounded) {
        // The arithmetic shift keeps negative values negative, so the saturating pack turns them
        // into 0 and values above 255 into 255.
        pixel = _mm_srai_epi32(_mm_add_epi32(v, half), 16);
        v = _mm_add_epi32(v, steps);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]), _mm_packs_epi32(rounded[2], rounded[3])));
    }
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      // Computed from the row's start rather than by repeated addition, so the loop can take over
      // at any i, and in 64 bits for rows too steep for the vector levels.
      pixel |= static_cast<std::uint32_t>(RoundColorPlaneValue(value[c] + i * step[c])) << (8 * c);
    }
    out[i] = pixel;
  }
}

void BlendTexelRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fy,
                    std::uint16_t* verticals, int count) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::BlendTexelRowsAvx2(top, bottom, alphaFill, fy, verticals, count);
#if defined(__SSE2__)
  // Texels advance by i but verticals by 4 * i, since each texel produces four values.
  if (Use(VectorLevel::kSse2)) i += BlendTexelRowsSse2(top + i, bottom + i, alphaFill, fy, verticals + 4 * i, count - i);
#endif
  for (; i < count; ++i) BlendTexelColumn(top[i] | alphaFill, bottom[i] | alphaFill, fy, verticals + 4 * i);
}

void WriteFilteredRow(std::uint32_t* dst, const std::uint16_t* verticals, const std::int32_t* offsets,
                      const std::uint32_t* weights, int count, const SpanWrite& write) {
  // The AVX2 routine counts as done only when it reports the full row; otherwise the row is
  // filtered again from its first pixel.
  if (Use(VectorLevel::kAvx2) && wide::WriteFilteredRowAvx2(dst, verticals, offsets, weights, count, write) == count) {
    return;
  }
  std::uint32_t filtered[kChunk], scratch[kChunk];
  for (int done = 0; done < count; done += kChunk) {
    const int n = std::min(kChunk, count - done);
    int i = 0;
#if defined(__SSE2__)
    // Offsets and weights advance with the chunk, but verticals does not: the offsets count
    // columns from the start of the row.
    if (Use(VectorLevel::kSse2)) i = FilterRowSse2(verticals, offsets + done, weights + done, filtered, n);
#endif
    for (; i < n; ++i) {
      const std::uint16_t* left = verticals + 4 * offsets[done + i];
      const int fx = static_cast<int>(weights[done + i] >> 16);
      std::uint32_t texel = 0;
      for (int channel = 0; channel < 4; ++channel) {
        // The left weight is derived as 128 - fx, so the low half of weights must hold that same
        // number for the SSE2 path to agree. Columns of 12800 and 25600 with fx = 32 give 2048000,
        // which rounds to 125.
        const int sum = left[channel] * (128 - fx) + left[4 + channel] * fx;
        texel |= static_cast<std::uint32_t>((sum + 8192) >> 14) << (8 * channel);
      }
      filtered[i] = texel;
    }
    // Filtering ends in a separate buffer, as WriteChunk may need scratch for modulation while it
    // reads the filtered pixels.
    WriteChunk(dst + done, filtered, n, write, scratch);
  }
}

}  // namespace TS50::video
