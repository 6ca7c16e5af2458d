#include "sys/video/software/raster/texture_sampler.h"

namespace TS50::video {

namespace {

std::int64_t Modulo(std::int64_t value, std::int64_t period) {
  const std::int64_t r = value % period;
  return r < 0 ? r + period : r;
}

}  // namespace

int AddressTexel(std::int64_t index, int size, DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: {
      const std::int64_t m = Modulo(index, 2 * std::int64_t{size});
      return static_cast<int>(m < size ? m : 2 * std::int64_t{size} - 1 - m);
    }
    case D3DTADDRESS_CLAMP:
      return static_cast<int>(index < 0 ? 0 : (index >= size ? size - 1 : index));
    case D3DTADDRESS_BORDER:
      return (index < 0 || index >= size) ? -1 : static_cast<int>(index);
    case D3DTADDRESS_MIRRORONCE: {
      const std::int64_t mirrored = index < 0 ? -1 - index : index;
      return static_cast<int>(mirrored >= size ? size - 1 : mirrored);
    }
    default:  // D3DTADDRESS_WRAP
      return static_cast<int>(Modulo(index, size));
  }
}

bool IsLinearFilter(DWORD filter) { return filter != D3DTEXF_NONE && filter != D3DTEXF_POINT; }

std::uint32_t FetchTexel(const SamplerSetup& sampler, std::int64_t column, std::int64_t row) {
  const TexelView& view = sampler.texels;
  const int x = AddressTexel(column, view.width, sampler.addressU);
  const int y = AddressTexel(row, view.height, sampler.addressV);
  if (x < 0 || y < 0) return sampler.border;
  return view.pixels[static_cast<std::int64_t>(y) * view.pitch + x] | view.alphaFill;
}

std::uint32_t BlendBilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fx,
                            int fy) {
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
  if (!linear) return FetchTexel(sampler, s >> kSubTexelBits, t >> kSubTexelBits);
  const std::int64_t sc = s - kSubTexelOne / 2;  // relative to texel centres
  const std::int64_t tc = t - kSubTexelOne / 2;
  const std::int64_t column = sc >> kSubTexelBits;
  const std::int64_t row = tc >> kSubTexelBits;
  const int fx = static_cast<int>(sc & (kSubTexelOne - 1));
  const int fy = static_cast<int>(tc & (kSubTexelOne - 1));
  return BlendBilinear(FetchTexel(sampler, column, row), FetchTexel(sampler, column + 1, row),
                       FetchTexel(sampler, column, row + 1), FetchTexel(sampler, column + 1, row + 1), fx, fy);
}

}  // namespace TS50::video
