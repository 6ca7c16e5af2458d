/*
 * Turns texture coordinates into one packed 32-bit texel, or into four floats for a pixel program.
 * Coordinates arrive in fixed-point sub-texels, are rescaled when another mip level is read, then
 * split into a texel index and a 7-bit fraction. SampleTexture, SampleMipmapped and
 * SampleForProgram all read memory through SampleView, so they share its rounding, and each index
 * passes through AddressTexel first. Nothing is kept between calls: the caller's SamplerSetup
 * holds all the state.
 */
#include "sys/video/software/raster/texture_sampler.h"

#include <algorithm>
#include <cmath>

#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

namespace {

// The C++ remainder takes the sign of value, so a negative one is moved up by a period: -1 with
// period 8 gives 7. The period must be above zero.
std::int64_t Modulo(std::int64_t value, std::int64_t period) {
  const std::int64_t r = value % period;
  return r < 0 ? r + period : r;
}

std::uint32_t FetchFrom(const SamplerSetup& sampler, const TexelView& view, std::int64_t column, std::int64_t row) {
  const int x = AddressTexel(column, view.width, sampler.addressU);
  const int y = AddressTexel(row, view.height, sampler.addressV);
  // Only border mode yields -1, and one axis outside is enough. The border colour is returned as
  // it stands, without alphaFill.
  if (x < 0 || y < 0) return sampler.border;
  return view.pixels[static_cast<std::int64_t>(y) * view.pitch + x] | view.alphaFill;
}

std::uint32_t SampleView(const SamplerSetup& sampler, const TexelView& view, std::int64_t s, std::int64_t t,
                         bool linear) {
  if (!linear) return FetchFrom(sampler, view, s >> kSubTexelBits, t >> kSubTexelBits);
  // With half a texel taken off, the fraction measures the distance from the centre of the left or
  // upper texel: s = 200 gives sc = 136, column 1 and fx = 8, so columns 1 and 2 weigh 120 and 8.
  // The shift rounds down, so sc = -1 gives column -1 with fraction 127.
  const std::int64_t sc = s - kSubTexelOne / 2;  // relative to texel centres
  const std::int64_t tc = t - kSubTexelOne / 2;
  const std::int64_t column = sc >> kSubTexelBits;
  const std::int64_t row = tc >> kSubTexelBits;
  const int fx = static_cast<int>(sc & (kSubTexelOne - 1));
  const int fy = static_cast<int>(tc & (kSubTexelOne - 1));
  return BlendBilinear(FetchFrom(sampler, view, column, row), FetchFrom(sampler, view, column + 1, row),
                       FetchFrom(sampler, view, column, row + 1), FetchFrom(sampler, view, column + 1, row + 1), fx,
                       fy);
}

// Level-0 coordinates scaled to a level of the chain.
std::int64_t ToLevel(std::int64_t coordinate, int levelSize, int baseSize) {
  if (levelSize == baseSize) return coordinate;
  const std::int64_t scaled = coordinate * levelSize;
  // Division truncates toward zero, so a negative inexact quotient is lowered by one to round
  // down: -3 taken from size 8 to size 4 is -12 / 8, giving -2.
  const std::int64_t quotient = scaled / baseSize;
  return (scaled % baseSize != 0 && scaled < 0) ? quotient - 1 : quotient;
}

std::uint32_t SampleLevel(const SamplerSetup& sampler, int level, std::int64_t s, std::int64_t t, bool linear) {
  const TexelView& base = sampler.levels->View(0, 0);
  const TexelView& view = sampler.levels->View(0, level);
  return SampleView(sampler, view, ToLevel(s, view.width, base.width), ToLevel(t, view.height, base.height), linear);
}

// a (1 - f) + b f per channel, f in 1/256.
std::uint32_t LerpTexels(std::uint32_t a, std::uint32_t b, int f) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    // The weights add up to 256 and 128 rounds to nearest: 10 and 20 at f = 64 give 3328 >> 8 =
    // 13. An f of 256 yields b exactly.
    result |= static_cast<std::uint32_t>((ca * (256 - f) + cb * f + 128) >> 8) << shift;
  }
  return result;
}

}  // namespace

int AddressTexel(std::int64_t index, int size, DWORD mode) {
  switch (mode) {
    // The period is two sizes, its second half running backwards: with size 4, indices 3, 4 and 5
    // give 3, 3 and 2, and -1 gives 0.
    case D3DTADDRESS_MIRROR: {
      const std::int64_t m = Modulo(index, 2 * std::int64_t{size});
      return static_cast<int>(m < size ? m : 2 * std::int64_t{size} - 1 - m);
    }
    case D3DTADDRESS_CLAMP:
      return static_cast<int>(index < 0 ? 0 : (index >= size ? size - 1 : index));
    case D3DTADDRESS_BORDER:
      return (index < 0 || index >= size) ? -1 : static_cast<int>(index);
    // One reflection about zero, then a clamp: with size 4, -1 gives 0, -4 gives 3 and -9 also
    // gives 3.
    case D3DTADDRESS_MIRRORONCE: {
      const std::int64_t mirrored = index < 0 ? -1 - index : index;
      return static_cast<int>(mirrored >= size ? size - 1 : mirrored);
    }
    default:  // D3DTADDRESS_WRAP
      return static_cast<int>(Modulo(index, size));
  }
}

// Anisotropic and the other remaining filters count as linear too.
bool IsLinearFilter(DWORD filter) { return filter != D3DTEXF_NONE && filter != D3DTEXF_POINT; }

std::uint32_t FetchTexel(const SamplerSetup& sampler, std::int64_t column, std::int64_t row) {
  return FetchFrom(sampler, sampler.texels, column, row);
}

std::uint32_t BlendBilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx,
                            int fy) {
  // The four weights add up to 128 * 128 = 16384, hence the shift by 14 with 8192 as the rounding
  // half. At fx = 32, fy = 0 they are 12288, 4096, 0 and 0, so channels 0 and 255 blend to 64.
  const int w00 = (128 - fx) * (128 - fy);
  const int w10 = fx * (128 - fy);
  const int w01 = (128 - fx) * fy;
  const int w11 = fx * fy;
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int sum = static_cast<int>((c00 >> shift) & 0xFF) * w00 + static_cast<int>((c10 >> shift) & 0xFF) * w10 +
                    static_cast<int>((c01 >> shift) & 0xFF) * w01 + static_cast<int>((c11 >> shift) & 0xFF) * w11;
    result |= static_cast<std::uint32_t>((sum + 8192) >> 14) << shift;
  }
  return result;
}

std::uint32_t SampleTexture(const SamplerSetup& sampler, std::int64_t s, std::int64_t t, bool linear) {
  return SampleView(sampler, sampler.texels, s, t, linear);
}

std::uint32_t SampleMipmapped(const SamplerSetup& sampler, std::int64_t s, std::int64_t t, float lod) {
  const float biased = lod + sampler.lodBias;
  const bool magnify = !(biased > 0.0f);  // NaN (a degenerate footprint) reads as magnification
  const bool linear = IsLinearFilter(magnify ? sampler.magFilter : sampler.minFilter);
  if (sampler.levels == nullptr || sampler.mipFilter == D3DTEXF_NONE) return SampleTexture(sampler, s, t, linear);
  const int last = sampler.levels->levelCount - 1;
  // The chain must hold at least one level. A base level beyond its end falls back to the last,
  // which keeps the bounds of the clamps below in order.
  const int base = std::min(sampler.baseLevel, last);
  const float clamped = magnify ? 0.0f : std::min(biased, static_cast<float>(last));
  if (sampler.mipFilter == D3DTEXF_POINT) {
    // Rounds to the nearest level: 1.4 reads level 1 and 1.5 reads level 2. Magnification starts
    // from 0 and so lands on base.
    const int level = std::clamp(static_cast<int>(std::floor(clamped + 0.5f)), base, last);
    return SampleLevel(sampler, level, s, t, linear);
  }
  const float within = std::clamp(clamped, static_cast<float>(base), static_cast<float>(last));
  const int lower = static_cast<int>(std::floor(within));
  // A level of 2.25 gives lower = 2 and fraction = 64. Rounding can carry the fraction to 256,
  // which LerpTexels accepts.
  const int fraction = static_cast<int>(std::lround((within - static_cast<float>(lower)) * 256.0f));
  const std::uint32_t near = SampleLevel(sampler, lower, s, t, linear);
  // At the last level there is no lower + 1 to read.
  if (fraction == 0 || lower == last) return near;
  return LerpTexels(near, SampleLevel(sampler, lower + 1, s, t, linear), fraction);
}

bool ChooseCubeFace(double x, double y, double z, CubeFaceCoordinates* out) {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az))) return false;
  double major, sc, tc;
  // Ties go to x before y before z.
  if (ax >= ay && ax >= az) {
    // ax is the largest of the three here, so zero means the whole direction is zero and the
    // divisions below would have no divisor.
    if (ax == 0.0) return false;
    out->face = x >= 0.0 ? D3DCUBEMAP_FACE_POSITIVE_X : D3DCUBEMAP_FACE_NEGATIVE_X;
    major = ax;
    sc = x >= 0.0 ? -z : z;
    tc = -y;
  } else if (ay >= az) {
    out->face = y >= 0.0 ? D3DCUBEMAP_FACE_POSITIVE_Y : D3DCUBEMAP_FACE_NEGATIVE_Y;
    major = ay;
    sc = x;
    tc = y >= 0.0 ? z : -z;
  } else {
    out->face = z >= 0.0 ? D3DCUBEMAP_FACE_POSITIVE_Z : D3DCUBEMAP_FACE_NEGATIVE_Z;
    major = az;
    sc = z >= 0.0 ? x : -x;
    tc = -y;
  }
  // Dividing by the major axis gives -1..1, moved here to 0..1. Direction (2, 1, -1) picks
  // positive X with sc = 1 and tc = -1, so s = 0.75 and t = 0.25.
  out->s = 0.5 * (sc / major + 1.0);
  out->t = 0.5 * (tc / major + 1.0);
  return true;
}

ProgramRegister SampleForProgram(const SamplerSetup& sampler, float u, float v, float w) {
  std::uint32_t texel;
  const bool linear = IsLinearFilter(sampler.magFilter);
  if (sampler.cube && sampler.levels != nullptr) {
    CubeFaceCoordinates face;
    if (!ChooseCubeFace(u, v, w, &face)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const int level = std::min(sampler.baseLevel, sampler.levels->levelCount - 1);
    const TexelView& view = sampler.levels->View(face.face, level);
    // Addressed within the face: a sample never crosses to a neighbouring face.
    SamplerSetup within = sampler;
    // Clamping also catches s or t of exactly 1, which would index one texel past the face. The
    // change is made on a copy because the caller's sampler is const.
    within.addressU = within.addressV = D3DTADDRESS_CLAMP;
    texel = SampleView(within, view, ToSubTexel(face.s * view.width), ToSubTexel(face.t * view.height), linear);
  } else if (sampler.bound) {
    // ToSubTexel would turn NaN into 0 and infinity into its limit, so without this test such
    // coordinates would read a real texel.
    if (!(std::isfinite(u) && std::isfinite(v))) return {0.0f, 0.0f, 0.0f, 1.0f};
    texel = SampleTexture(sampler, ToSubTexel(double{u} * sampler.texels.width),
                          ToSubTexel(double{v} * sampler.texels.height), linear);
  } else {
    return {0.0f, 0.0f, 0.0f, 1.0f};
  }
  const Channels c = UnpackColor(texel);
  return {c[kRed] / 255.0f, c[kGreen] / 255.0f, c[kBlue] / 255.0f, c[kAlpha] / 255.0f};
}

}  // namespace TS50::video
