#include "sys/video/software/raster/span_kernels_wide.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define WIDE_TARGET __attribute__((target("avx2")))
#endif

namespace TS50::video::wide {

#if defined(__x86_64__)

namespace {

// Eight pixels at a time; the last, partial group goes through masked loads and stores, which touch
// nothing beyond the span.
struct Group {
  int offset;
  __m256i mask;  // all ones in the lanes the group covers
  bool full;
};

template <class Body>
WIDE_TARGET inline void ForEachGroup(int count, Body body) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = 0; i < count; i += 8) {
    const int remaining = count - i;
    body(Group{i, _mm256_cmpgt_epi32(_mm256_set1_epi32(remaining), lanes), remaining >= 8});
  }
}

WIDE_TARGET inline __m256i Load(const std::uint32_t* at, const Group& group) {
  return group.full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
                    : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), group.mask);
}

WIDE_TARGET inline void Store(std::uint32_t* at, const Group& group, __m256i value) {
  if (group.full) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(at), group.mask, value);
  }
}

// x / 255 rounded for 16-bit lanes holding at most 65025 (see the 128-bit form).
WIDE_TARGET inline __m256i Div255Lanes(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// The alpha of pixels 0, 1 (low) or 2, 3 (high) of each half, repeated over the 16-bit channel lanes the
// unpacked pixels occupy.
WIDE_TARGET inline __m256i AlphaLanesLow(__m256i pixels) {
  const __m256i pick = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,  //
                                        3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  return _mm256_shuffle_epi8(pixels, pick);
}

WIDE_TARGET inline __m256i AlphaLanesHigh(__m256i pixels) {
  const __m256i pick = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,  //
                                        11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  return _mm256_shuffle_epi8(pixels, pick);
}

WIDE_TARGET inline __m256i ChannelPattern(const Channels& c) {
  const short b = static_cast<short>(c[0]), g = static_cast<short>(c[1]), r = static_cast<short>(c[2]),
              a = static_cast<short>(c[3]);
  return _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
}

WIDE_TARGET inline __m256i BilinearPair(__m256i topPairs, __m256i bottomPairs, __m256i topWeights,
                                        __m256i bottomWeights) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_madd_epi16(topPairs, topWeights), _mm256_madd_epi16(bottomPairs, bottomWeights));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8192)), 14);
}

}  // namespace

// Unpacking and packing work within each 128-bit half, so the pixel order survives the round trip.
WIDE_TARGET int ModulateAvx2(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                             const Channels& addend) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mul = ChannelPattern(multiplier);
  const __m256i add = ChannelPattern(addend);
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    const __m256i p = Load(in + group.offset, group);
    const __m256i lo = _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), mul)), add);
    const __m256i hi = _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), mul)), add);
    Store(out + group.offset, group, _mm256_packus_epi16(lo, hi));
  });
  return count;
}

WIDE_TARGET int BlendOverAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef,
                              std::uint32_t orMask) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(255);
  const __m256i opaque = _mm256_set1_epi32(255);
  const __m256i orLanes = _mm256_set1_epi32(static_cast<int>(orMask));
  const __m256i reference = _mm256_set1_epi32(alphaRef - 1);
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    const __m256i s = Load(src + group.offset, group);
    const __m256i alpha = _mm256_srli_epi32(s, 24);
    const __m256i passes = _mm256_cmpgt_epi32(alpha, reference);
    if (group.full) {
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
        Store(dst + group.offset, group, _mm256_or_si256(s, orLanes));  // all opaque: the source wins
        return;
      }
      if (_mm256_movemask_epi8(passes) == 0) return;  // all rejected by the alpha test: nothing is written
    }
    const __m256i d = Load(dst + group.offset, group);
    const __m256i sLo = _mm256_unpacklo_epi8(s, zero);
    const __m256i sHi = _mm256_unpackhi_epi8(s, zero);
    const __m256i aLo = AlphaLanesLow(s);
    const __m256i aHi = AlphaLanesHigh(s);
    const __m256i lo = Div255Lanes(_mm256_add_epi16(
        _mm256_mullo_epi16(sLo, aLo), _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(aLo, ones))));
    const __m256i hi = Div255Lanes(_mm256_add_epi16(
        _mm256_mullo_epi16(sHi, aHi), _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(aHi, ones))));
    const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), orLanes);
    Store(dst + group.offset, group, _mm256_blendv_epi8(d, blended, passes));
  });
  return count;
}

WIDE_TARGET int BilinearAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill, int fx,
                             int fy, std::uint32_t* out, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(alphaFill));
  const __m256i topWeights = _mm256_set1_epi32((fx * (128 - fy) << 16) | ((128 - fx) * (128 - fy)));
  const __m256i bottomWeights = _mm256_set1_epi32((fx * fy << 16) | ((128 - fx) * fy));
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    const int i = group.offset;
    const __m256i a = _mm256_or_si256(Load(top + i, group), fill);
    const __m256i b = _mm256_or_si256(Load(top + i + 1, group), fill);
    const __m256i c = _mm256_or_si256(Load(bottom + i, group), fill);
    const __m256i d = _mm256_or_si256(Load(bottom + i + 1, group), fill);
    const __m256i topLo = _mm256_unpacklo_epi8(a, b), topHi = _mm256_unpackhi_epi8(a, b);
    const __m256i bottomLo = _mm256_unpacklo_epi8(c, d), bottomHi = _mm256_unpackhi_epi8(c, d);
    const __m256i p0 = BilinearPair(_mm256_unpacklo_epi8(topLo, zero), _mm256_unpacklo_epi8(bottomLo, zero), topWeights,
                                    bottomWeights);
    const __m256i p1 = BilinearPair(_mm256_unpackhi_epi8(topLo, zero), _mm256_unpackhi_epi8(bottomLo, zero), topWeights,
                                    bottomWeights);
    const __m256i p2 = BilinearPair(_mm256_unpacklo_epi8(topHi, zero), _mm256_unpacklo_epi8(bottomHi, zero), topWeights,
                                    bottomWeights);
    const __m256i p3 = BilinearPair(_mm256_unpackhi_epi8(topHi, zero), _mm256_unpackhi_epi8(bottomHi, zero), topWeights,
                                    bottomWeights);
    Store(out + i, group, _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3)));
  });
  return count;
}

WIDE_TARGET int FillAvx2(std::uint32_t* dst, std::uint32_t value, int count) {
  const __m256i lanes = _mm256_set1_epi32(static_cast<int>(value));
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET { Store(dst + group.offset, group, lanes); });
  return count;
}

// As BilinearAvx2 with a weight pair per pixel: after unpacking, the four channel lanes of pixel k of
// each 128-bit half sit together, so each pixel's weights are spread over its lanes with a shuffle.
WIDE_TARGET int BilinearColumnsAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill,
                                    const std::int32_t* left, const std::int32_t* right, const std::int32_t* fx,
                                    int fy, std::uint32_t* out, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(alphaFill));
  const __m256i full = _mm256_set1_epi32(128);
  const __m256i topFraction = _mm256_set1_epi32(128 - fy);
  const __m256i bottomFraction = _mm256_set1_epi32(fy);
  const int* topInts = reinterpret_cast<const int*>(top);
  const int* bottomInts = reinterpret_cast<const int*>(bottom);
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    const int i = group.offset;
    // Lanes past a partial group load column 0, which every row has.
    const __m256i l = Load(reinterpret_cast<const std::uint32_t*>(left + i), group);
    const __m256i r = Load(reinterpret_cast<const std::uint32_t*>(right + i), group);
    const __m256i f = Load(reinterpret_cast<const std::uint32_t*>(fx + i), group);
    const __m256i a = _mm256_or_si256(_mm256_i32gather_epi32(topInts, l, 4), fill);
    const __m256i b = _mm256_or_si256(_mm256_i32gather_epi32(topInts, r, 4), fill);
    const __m256i c = _mm256_or_si256(_mm256_i32gather_epi32(bottomInts, l, 4), fill);
    const __m256i d = _mm256_or_si256(_mm256_i32gather_epi32(bottomInts, r, 4), fill);
    const __m256i inverse = _mm256_sub_epi32(full, f);
    const __m256i topWeights = _mm256_or_si256(_mm256_slli_epi32(_mm256_mullo_epi32(f, topFraction), 16),
                                               _mm256_mullo_epi32(inverse, topFraction));
    const __m256i bottomWeights = _mm256_or_si256(_mm256_slli_epi32(_mm256_mullo_epi32(f, bottomFraction), 16),
                                                  _mm256_mullo_epi32(inverse, bottomFraction));
    const __m256i topLo = _mm256_unpacklo_epi8(a, b), topHi = _mm256_unpackhi_epi8(a, b);
    const __m256i bottomLo = _mm256_unpacklo_epi8(c, d), bottomHi = _mm256_unpackhi_epi8(c, d);
    const __m256i p0 = BilinearPair(_mm256_unpacklo_epi8(topLo, zero), _mm256_unpacklo_epi8(bottomLo, zero),
                                    _mm256_shuffle_epi32(topWeights, 0x00), _mm256_shuffle_epi32(bottomWeights, 0x00));
    const __m256i p1 = BilinearPair(_mm256_unpackhi_epi8(topLo, zero), _mm256_unpackhi_epi8(bottomLo, zero),
                                    _mm256_shuffle_epi32(topWeights, 0x55), _mm256_shuffle_epi32(bottomWeights, 0x55));
    const __m256i p2 = BilinearPair(_mm256_unpacklo_epi8(topHi, zero), _mm256_unpacklo_epi8(bottomHi, zero),
                                    _mm256_shuffle_epi32(topWeights, 0xAA), _mm256_shuffle_epi32(bottomWeights, 0xAA));
    const __m256i p3 = BilinearPair(_mm256_unpackhi_epi8(topHi, zero), _mm256_unpackhi_epi8(bottomHi, zero),
                                    _mm256_shuffle_epi32(topWeights, 0xFF), _mm256_shuffle_epi32(bottomWeights, 0xFF));
    Store(out + i, group, _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3)));
  });
  return count;
}

#else

int FillAvx2(std::uint32_t*, std::uint32_t, int) { return 0; }
int BilinearColumnsAvx2(const std::uint32_t*, const std::uint32_t*, std::uint32_t, const std::int32_t*,
                        const std::int32_t*, const std::int32_t*, int, std::uint32_t*, int) {
  return 0;
}
int ModulateAvx2(const std::uint32_t*, std::uint32_t*, int, const Channels&, const Channels&) { return 0; }
int BlendOverAvx2(std::uint32_t*, const std::uint32_t*, int, int, std::uint32_t) { return 0; }
int BilinearAvx2(const std::uint32_t*, const std::uint32_t*, std::uint32_t, int, int, std::uint32_t*, int) { return 0; }

#endif

}  // namespace TS50::video::wide
