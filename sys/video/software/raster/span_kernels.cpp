#include "sys/video/software/raster/span_kernels.h"

#include <atomic>

#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/span_kernels_wide.h"
#include "sys/video/software/raster/texture_sampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TS50::video {

namespace {

VectorLevel DetectBestLevel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
#if defined(__SSE2__)
  return VectorLevel::kSse2;
#else
  return VectorLevel::kScalar;
#endif
}

std::atomic<int>& LevelSetting() {
  static std::atomic<int> level{static_cast<int>(DetectBestLevel())};
  return level;
}

bool Use(VectorLevel level) { return LevelSetting().load(std::memory_order_relaxed) >= static_cast<int>(level); }

#if defined(__SSE2__)

// x / 255 rounded for 16-bit lanes holding at most 65025: (y + (y >> 8)) >> 8 with y = x + 128, which is
// (y x 257) >> 16 for every 16-bit y.
inline __m128i Div255Lanes(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i BroadcastAlpha(__m128i pixels16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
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
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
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
  const __m128i reference = _mm_set1_epi32(alphaRef - 1);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i alpha = _mm_srli_epi32(s, 24);
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {  // all opaque: the source wins
      _mm_storeu_si128(out, _mm_or_si128(s, orLanes));
      continue;
    }
    const __m128i d = _mm_loadu_si128(out);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero);
    const __m128i sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i aLo = BroadcastAlpha(sLo);
    const __m128i aHi = BroadcastAlpha(sHi);
    const __m128i lo = Div255Lanes(_mm_add_epi16(
        _mm_mullo_epi16(sLo, aLo), _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(aLo, ones))));
    const __m128i hi = Div255Lanes(_mm_add_epi16(
        _mm_mullo_epi16(sHi, aHi), _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(aHi, ones))));
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), orLanes);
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(pass, _mm_or_si128(s, orLanes), d));
  }
  return i;
}

// Four texels blended per channel with madd: pairs (left, right) of the top and bottom rows.
inline __m128i BilinearPair(__m128i topPairs, __m128i bottomPairs, __m128i topWeights, __m128i bottomWeights) {
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(topPairs, topWeights), _mm_madd_epi16(bottomPairs, bottomWeights));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
}

int BilinearSse2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx, int fy,
                 std::uint32_t* out, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fill = _mm_set1_epi32(static_cast<int>(alphaFill));
  const __m128i topWeights = _mm_set1_epi32((fx * (128 - fy) << 16) | ((128 - fx) * (128 - fy)));
  const __m128i bottomWeights = _mm_set1_epi32((fx * fy << 16) | ((128 - fx) * fy));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto load = [&](const std::uint32_t* at) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fill);
    };
    const __m128i a = load(top + i), b = load(top + i + 1), c = load(bottom + i), d = load(bottom + i + 1);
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

#endif

}  // namespace

VectorLevel BestVectorLevel() { return DetectBestLevel(); }

void SetVectorLevel(VectorLevel level) {
  const int best = static_cast<int>(DetectBestLevel());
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
  if (Use(VectorLevel::kSse2)) i += ModulateSse2(in + i, out + i, count - i, multiplier, addend);
#endif
  for (; i < count; ++i) {
    Channels c = UnpackColor(in[i]);
    for (int channel = 0; channel < 4; ++channel) {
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
    if (a < alphaRef) continue;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = static_cast<int>((s >> shift) & 0xFF);
      const int dc = static_cast<int>((dst[i] >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>(Div255Shift(sc * a + dc * (255 - a))) << shift;
    }
    dst[i] = out | orMask;
  }
}

void CopySpan(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef, std::uint32_t orMask) {
  int i = 0;
#if defined(__SSE2__)
  if (Use(VectorLevel::kSse2)) i = CopySse2(dst, src, count, alphaRef, orMask);
#endif
  for (; i < count; ++i) {
    if (static_cast<int>(src[i] >> 24) >= alphaRef) dst[i] = src[i] | orMask;
  }
}

void FillSpan(std::uint32_t* dst, std::uint32_t value, int count) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::FillAvx2(dst, value, count);
  for (; i < count; ++i) dst[i] = value;
}

std::uint32_t BilinearTexel(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx,
                            int fy) {
#if defined(__SSE2__)
  if (Use(VectorLevel::kSse2)) {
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
    out[i] = BilinearTexel(top[i] | alphaFill, top[i + 1] | alphaFill, bottom[i] | alphaFill, bottom[i + 1] | alphaFill,
                           fx, fy);
  }
}

void BilinearColumnsSpan(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill,
                         const std::int32_t* left, const std::int32_t* right, const std::int32_t* fx, int fy,
                         std::uint32_t* out, int count) {
  int i = 0;
  if (Use(VectorLevel::kAvx2)) i = wide::BilinearColumnsAvx2(top, bottom, alphaFill, left, right, fx, fy, out, count);
  for (; i < count; ++i) {
    out[i] = BilinearTexel(top[left[i]] | alphaFill, top[right[i]] | alphaFill, bottom[left[i]] | alphaFill,
                           bottom[right[i]] | alphaFill, fx[i], fy);
  }
}

}  // namespace TS50::video
