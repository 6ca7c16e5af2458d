#include "sys/video/software/raster/span_kernels_wide.h"

#include <type_traits>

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
  int i = 0;
  for (; i + 8 <= count; i += 8) body(Group{i, _mm256_set1_epi32(-1), true});
  if (i < count) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    body(Group{i, _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes), false});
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

// What writing a group needs, in lanes.
struct WriteLanes {
  __m256i multiplier;
  __m256i addend;
  __m256i reference;  // alphaRef - 1: a pixel passes where its alpha is greater
  __m256i orLanes;
};

WIDE_TARGET inline WriteLanes LanesOf(const SpanWrite& write) {
  return WriteLanes{ChannelPattern(write.multiplier), ChannelPattern(write.addend),
                    _mm256_set1_epi32(write.alphaRef - 1), _mm256_set1_epi32(static_cast<int>(write.orMask))};
}

// Unpacking and packing work within each 128-bit half, so the pixel order survives the round trip.
WIDE_TARGET inline __m256i Modulate(__m256i p, const WriteLanes& lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo =
      _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), lanes.multiplier)), lanes.addend);
  const __m256i hi =
      _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), lanes.multiplier)), lanes.addend);
  return _mm256_packus_epi16(lo, hi);
}

// Each pixel's alpha in all four of its bytes.
WIDE_TARGET inline __m256i AlphaBytes(__m256i s) {
  const __m256i pickAlpha = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                             3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  return _mm256_shuffle_epi8(s, pickAlpha);
}

// s over d per channel: (s x a + d x (255 - a)) / 255 with s's alpha a (AlphaBytes), one multiply-add
// of byte pairs per lane. The colours enter as signed bytes c - 128, so the lane holds the sum less
// 128 x 255, in -32640..32385 where nothing saturates; adding back 128 x 255 and Div255Lanes' 128 is
// adding 2^15.
WIDE_TARGET inline __m256i Over(__m256i s, __m256i d, __m256i alpha) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i inverse = _mm256_xor_si256(alpha, _mm256_set1_epi8(static_cast<char>(0xFF)));
  const __m256i signedS = _mm256_xor_si256(s, bias);
  const __m256i signedD = _mm256_xor_si256(d, bias);
  const __m256i half = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i k257 = _mm256_set1_epi16(257);
  const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(alpha, inverse), _mm256_unpacklo_epi8(signedS, signedD));
  const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(alpha, inverse), _mm256_unpackhi_epi8(signedS, signedD));
  return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_xor_si256(lo, half), k257),
                             _mm256_mulhi_epu16(_mm256_xor_si256(hi, half), k257));
}

// How a group reaches the target. kOverUntested blends every pixel with no alpha test, for normal
// blending where a pixel of alpha 0 is to keep the target's pixel: a test that rejects alpha 0 and
// nothing more, or no test and nothing ORed in. Alpha 0 blends to exactly the target's own pixel
// (d x 255 / 255), and only the OR mask must pass it by.
enum class GroupWrite { kCopy, kOver, kOverUntested };

GroupWrite GroupWriteOf(const SpanWrite& write) {
  if (!write.over) return GroupWrite::kCopy;
  const bool zeroAlphaKeepsTarget = write.alphaRef == 1 || (write.alphaRef <= 0 && write.orMask == 0);
  return zeroAlphaKeepsTarget ? GroupWrite::kOverUntested : GroupWrite::kOver;
}

// Source group s written onto the pixels at `at` as kWrite says, where its alpha passes the test.
template <GroupWrite kWrite>
WIDE_TARGET inline void WriteGroup(std::uint32_t* at, const Group& group, __m256i s, const WriteLanes& lanes) {
  if constexpr (kWrite == GroupWrite::kOverUntested) {
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    if (_mm256_testz_si256(s, alphaBits)) return;  // all transparent (lanes past a partial group load as 0)
    if (group.full && _mm256_testc_si256(s, alphaBits)) {  // all opaque: the source wins
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(s, lanes.orLanes));
      return;
    }
    const __m256i alpha = AlphaBytes(s);
    const __m256i orLanes = _mm256_andnot_si256(_mm256_cmpeq_epi8(alpha, _mm256_setzero_si256()), lanes.orLanes);
    Store(at, group, _mm256_or_si256(Over(s, Load(at, group), alpha), orLanes));
    return;
  }
  constexpr bool kOver = kWrite == GroupWrite::kOver;
  const __m256i alpha = _mm256_srli_epi32(s, 24);
  const __m256i passes = _mm256_cmpgt_epi32(alpha, lanes.reference);
  if (group.full) {
    const int passing = _mm256_movemask_epi8(passes);
    if (passing == 0) return;  // all rejected by the alpha test: nothing is written
    // All passing and, blended, all opaque: the source wins.
    if (passing == -1 &&
        (!kOver || _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255))) == -1)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(s, lanes.orLanes));
      return;
    }
  }
  const __m256i d = Load(at, group);
  const __m256i out = kOver ? Over(s, d, AlphaBytes(s)) : s;
  Store(at, group, _mm256_blendv_epi8(d, _mm256_or_si256(out, lanes.orLanes), passes));
}

// Calls run(std::integral_constant<GroupWrite, ...>, std::bool_constant<modulate>) with write's kinds.
template <class Run>
WIDE_TARGET inline void WithWriteKinds(const SpanWrite& write, Run run) {
  auto withModulate = [&](auto kind) WIDE_TARGET {
    if (write.modulate) {
      run(kind, std::true_type{});
    } else {
      run(kind, std::false_type{});
    }
  };
  switch (GroupWriteOf(write)) {
    case GroupWrite::kCopy:
      withModulate(std::integral_constant<GroupWrite, GroupWrite::kCopy>{});
      break;
    case GroupWrite::kOver:
      withModulate(std::integral_constant<GroupWrite, GroupWrite::kOver>{});
      break;
    case GroupWrite::kOverUntested:
      withModulate(std::integral_constant<GroupWrite, GroupWrite::kOverUntested>{});
      break;
  }
}

template <GroupWrite kWrite, bool kModulate>
WIDE_TARGET void WriteRowsOf(std::uint32_t* dst, std::ptrdiff_t dstPitch, const std::uint32_t* src,
                             std::ptrdiff_t srcPitch, int count, int rows, const WriteLanes& lanes) {
  for (int row = 0; row < rows; ++row, dst += dstPitch, src += srcPitch) {
    PrefetchRowsAhead(dst, dstPitch, count, row, rows);
    ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
      __m256i s = Load(src + group.offset, group);
      if (kModulate) s = Modulate(s, lanes);
      WriteGroup<kWrite>(dst + group.offset, group, s, lanes);
    });
  }
}

// A row of fills with aligned stores: one unaligned store at each end, which may overlap the aligned
// ones between (storing the same value twice changes nothing).
WIDE_TARGET inline void FillRow(std::uint32_t* dst, __m256i value, int count) {
  if (count < 8) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), mask, value);
    return;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), value);
  std::uint32_t* const last = dst + count - 8;
  auto* aligned = reinterpret_cast<std::uint32_t*>((reinterpret_cast<std::uintptr_t>(dst) + 32) & ~std::uintptr_t{31});
  for (; aligned < last; aligned += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(aligned), value);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), value);
}

// Pixels kPixel and kPixel + 4 of a filtered group: the pair of vertical columns each reads, interleaved
// channel by channel and weighted in one multiply-add.
template <int kPixel>
WIDE_TARGET inline __m256i FilterPair(const std::uint16_t* verticals, const std::int32_t* offsets, __m256i weights) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(verticals + 4 * offsets[kPixel]));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(verticals + 4 * offsets[kPixel + 4]));
  const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                              0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i pairs = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), interleave);
  // Their weights sit at place kPixel of the two halves, which an in-half shuffle spreads.
  const __m256i spread = _mm256_shuffle_epi32(weights, kPixel * 0x55);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, spread), _mm256_set1_epi32(8192)), 14);
}

template <GroupWrite kWrite, bool kModulate>
WIDE_TARGET void WriteFilteredRowOf(std::uint32_t* dst, const std::uint16_t* verticals, const std::int32_t* offsets,
                                    const std::uint32_t* weights, int count, const WriteLanes& lanes) {
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    const std::int32_t* o = offsets + group.offset;
    const std::uint32_t* w = weights + group.offset;
    std::int32_t paddedOffsets[8];
    std::uint32_t paddedWeights[8];
    if (!group.full) {  // lanes past the row repeat its last pixel and are never stored
      const int remaining = count - group.offset;
      for (int k = 0; k < 8; ++k) {
        paddedOffsets[k] = o[k < remaining ? k : remaining - 1];
        paddedWeights[k] = w[k < remaining ? k : remaining - 1];
      }
      o = paddedOffsets;
      w = paddedWeights;
    }
    const __m256i weightLanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    const __m256i p0 = FilterPair<0>(verticals, o, weightLanes);
    const __m256i p1 = FilterPair<1>(verticals, o, weightLanes);
    const __m256i p2 = FilterPair<2>(verticals, o, weightLanes);
    const __m256i p3 = FilterPair<3>(verticals, o, weightLanes);
    // Halves (0 | 4), (1 | 5), ... pack to pixels 0..3 | 4..7.
    __m256i s = _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
    if (kModulate) s = Modulate(s, lanes);
    WriteGroup<kWrite>(dst + group.offset, group, s, lanes);
  });
}

}  // namespace

WIDE_TARGET int ModulateAvx2(const std::uint32_t* in, std::uint32_t* out, int count, const Channels& multiplier,
                             const Channels& addend) {
  SpanWrite write;
  write.multiplier = multiplier;
  write.addend = addend;
  const WriteLanes lanes = LanesOf(write);
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    Store(out + group.offset, group, Modulate(Load(in + group.offset, group), lanes));
  });
  return count;
}

WIDE_TARGET int BlendOverAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int alphaRef,
                              std::uint32_t orMask) {
  SpanWrite write;
  write.over = true;
  write.alphaRef = alphaRef;
  write.orMask = orMask;
  WriteRowsAvx2(dst, 0, src, 0, count, 1, write);
  return count;
}

WIDE_TARGET int WriteRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, const std::uint32_t* src,
                              std::ptrdiff_t srcPitch, int count, int rows, const SpanWrite& write) {
  const WriteLanes lanes = LanesOf(write);
  WithWriteKinds(write, [&](auto kind, auto modulate) WIDE_TARGET {
    WriteRowsOf<decltype(kind)::value, decltype(modulate)::value>(dst, dstPitch, src, srcPitch, count, rows, lanes);
  });
  return rows;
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
  FillRow(dst, _mm256_set1_epi32(static_cast<int>(value)), count);
  return count;
}

WIDE_TARGET int FillRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t value, int count, int rows) {
  const __m256i lanes = _mm256_set1_epi32(static_cast<int>(value));
  const __m128i narrow = _mm256_castsi256_si128(lanes);
  // Every pixel takes the same value, so the ends are written by unaligned stores that overlap the
  // aligned ones between them: no store crosses a 16-byte boundary but the two at the ends.
  for (int row = 0; row < rows; ++row, dst += dstPitch) {
    std::uint32_t* const end = dst + count;
    if (count >= 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), narrow);
      auto* at = reinterpret_cast<__m128i*>((reinterpret_cast<std::uintptr_t>(dst) + 16) & ~std::uintptr_t{15});
      for (; reinterpret_cast<std::uint32_t*>(at + 1) <= end; ++at) _mm_store_si128(at, narrow);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), narrow);
    } else {
      for (std::uint32_t* at = dst; at < end; ++at) *at = value;
    }
  }
  return rows;
}

// dst = (s x a + dst x (255 - a)) / 255 per channel with s x a fixed for the whole rectangle.
WIDE_TARGET int BlendSolidRowsAvx2(std::uint32_t* dst, std::ptrdiff_t dstPitch, std::uint32_t color, int count,
                                   int rows, std::uint32_t orMask) {
  const Channels c = UnpackColor(color);
  const int a = c[kAlpha];
  const __m256i source = ChannelPattern(Channels{c[0] * a, c[1] * a, c[2] * a, c[3] * a});
  const __m256i inverse = _mm256_set1_epi16(static_cast<short>(255 - a));
  const __m256i orLanes = _mm256_set1_epi32(static_cast<int>(orMask));
  const __m256i zero = _mm256_setzero_si256();
  for (int row = 0; row < rows; ++row, dst += dstPitch) {
    ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
      const __m256i d = Load(dst + group.offset, group);
      const __m256i lo = Div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverse), source));
      const __m256i hi = Div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverse), source));
      Store(dst + group.offset, group, _mm256_or_si256(_mm256_packus_epi16(lo, hi), orLanes));
    });
  }
  return rows;
}

WIDE_TARGET int BlendTexelRowsAvx2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t alphaFill,
                                   int fy, std::uint16_t* verticals, int count) {
  const __m128i fill = _mm_set1_epi32(static_cast<int>(alphaFill));
  const __m256i topWeight = _mm256_set1_epi16(static_cast<short>(128 - fy));
  const __m256i bottomWeight = _mm256_set1_epi16(static_cast<short>(fy));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i t =
        _mm256_cvtepu8_epi16(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)), fill));
    const __m256i b =
        _mm256_cvtepu8_epi16(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)), fill));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(verticals + 4 * i),
                        _mm256_add_epi16(_mm256_mullo_epi16(t, topWeight), _mm256_mullo_epi16(b, bottomWeight)));
  }
  // The last few texels one at a time, in the low lanes.
  for (; i < count; ++i) {
    const __m128i t = _mm_cvtepu8_epi16(_mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(top[i])), fill));
    const __m128i b = _mm_cvtepu8_epi16(_mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(bottom[i])), fill));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(verticals + 4 * i),
                     _mm_add_epi16(_mm_mullo_epi16(t, _mm256_castsi256_si128(topWeight)),
                                   _mm_mullo_epi16(b, _mm256_castsi256_si128(bottomWeight))));
  }
  return count;
}

WIDE_TARGET int WriteFilteredRowAvx2(std::uint32_t* dst, const std::uint16_t* verticals, const std::int32_t* offsets,
                                     const std::uint32_t* weights, int count, const SpanWrite& write) {
  const WriteLanes lanes = LanesOf(write);
  WithWriteKinds(write, [&](auto kind, auto modulate) WIDE_TARGET {
    WriteFilteredRowOf<decltype(kind)::value, decltype(modulate)::value>(dst, verticals, offsets, weights, count, lanes);
  });
  return count;
}

// Pixels k and k + 4 of each group in one register, stepped eight pixels at a time; rounding is an
// arithmetic shift and the clamp to 0..255 the saturation of the packs.
WIDE_TARGET int ShadeAvx2(const std::int32_t value[4], const std::int32_t step[4], std::uint32_t* out, int count) {
  const __m256i base = _mm256_setr_epi32(value[0], value[1], value[2], value[3], value[0], value[1], value[2], value[3]);
  const __m256i steps = _mm256_setr_epi32(step[0], step[1], step[2], step[3], step[0], step[1], step[2], step[3]);
  const __m256i half = _mm256_set1_epi32(1 << 15);
  // Lane half h of register k starts at pixel k + 4 h.
  auto start = [&](int k) WIDE_TARGET {
    const __m256i pixel = _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
    return _mm256_add_epi32(base, _mm256_mullo_epi32(steps, pixel));
  };
  __m256i v[4] = {start(0), start(1), start(2), start(3)};
  const __m256i advance = _mm256_slli_epi32(steps, 3);
  ForEachGroup(count, [&](const Group& group) WIDE_TARGET {
    __m256i rounded[4];
    for (int k = 0; k < 4; ++k) {
      rounded[k] = _mm256_srai_epi32(_mm256_add_epi32(v[k], half), 16);
      v[k] = _mm256_add_epi32(v[k], advance);
    }
    Store(out + group.offset, group,
          _mm256_packus_epi16(_mm256_packs_epi32(rounded[0], rounded[1]), _mm256_packs_epi32(rounded[2], rounded[3])));
  });
  return count;
}

#else

int ShadeAvx2(const std::int32_t*, const std::int32_t*, std::uint32_t*, int) { return 0; }
int ModulateAvx2(const std::uint32_t*, std::uint32_t*, int, const Channels&, const Channels&) { return 0; }
int BlendOverAvx2(std::uint32_t*, const std::uint32_t*, int, int, std::uint32_t) { return 0; }
int BilinearAvx2(const std::uint32_t*, const std::uint32_t*, std::uint32_t, int, int, std::uint32_t*, int) { return 0; }
int FillAvx2(std::uint32_t*, std::uint32_t, int) { return 0; }
int WriteRowsAvx2(std::uint32_t*, std::ptrdiff_t, const std::uint32_t*, std::ptrdiff_t, int, int, const SpanWrite&) {
  return 0;
}
int FillRowsAvx2(std::uint32_t*, std::ptrdiff_t, std::uint32_t, int, int) { return 0; }
int BlendSolidRowsAvx2(std::uint32_t*, std::ptrdiff_t, std::uint32_t, int, int, std::uint32_t) { return 0; }
int BlendTexelRowsAvx2(const std::uint32_t*, const std::uint32_t*, std::uint32_t, int, std::uint16_t*, int) {
  return 0;
}
int WriteFilteredRowAvx2(std::uint32_t*, const std::uint16_t*, const std::int32_t*, const std::uint32_t*, int,
                         const SpanWrite&) {
  return 0;
}

#endif

}  // namespace TS50::video::wide
