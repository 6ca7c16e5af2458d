/*
 * Describes colour formats as bit masks and uses them to turn stored texels into 32-bit ARGB.
 * GetColorFormatLayout supplies the masks, and DecodeTexel assembles the texel's bytes into one
 * value and widens each masked field to 8 bits.
 */
#include "sys/video/software/pixel_format.h"

#include <bit>

namespace TS50::video {

// The values are bytes per pixel, then the red, green, blue and alpha masks; an alpha mask of 0
// means the format stores none. An unknown format returns false and leaves *layout untouched.
bool GetColorFormatLayout(D3DFORMAT format, FormatLayout* layout) {
  switch (format) {
    case D3DFMT_R8G8B8:
      *layout = {3, 0xFF0000, 0xFF00, 0xFF, 0};
      return true;
    case D3DFMT_A8R8G8B8:
      *layout = {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
      return true;
    case D3DFMT_X8R8G8B8:
      *layout = {4, 0xFF0000, 0xFF00, 0xFF, 0};
      return true;
    case D3DFMT_R5G6B5:
      *layout = {2, 0xF800, 0x7E0, 0x1F, 0};
      return true;
    case D3DFMT_X1R5G5B5:
      *layout = {2, 0x7C00, 0x3E0, 0x1F, 0};
      return true;
    case D3DFMT_A1R5G5B5:
      *layout = {2, 0x7C00, 0x3E0, 0x1F, 0x8000};
      return true;
    case D3DFMT_A4R4G4B4:
      *layout = {2, 0xF00, 0xF0, 0xF, 0xF000};
      return true;
    case D3DFMT_X4R4G4B4:
      *layout = {2, 0xF00, 0xF0, 0xF, 0};
      return true;
    case D3DFMT_A2B10G10R10:
      *layout = {4, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000};
      return true;
    case D3DFMT_A8B8G8R8:
      *layout = {4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
      return true;
    case D3DFMT_X8B8G8R8:
      *layout = {4, 0xFF, 0xFF00, 0xFF0000, 0};
      return true;
    case D3DFMT_A2R10G10B10:
      *layout = {4, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
      return true;
    default:
      return false;
  }
}

bool IsDepthFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
      return true;
    default:
      return false;
  }
}

bool IsRenderableFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

namespace {

// Moves a mask's field to 8 bits, repeating its top bits into the low bits that a narrow field lacks.
std::uint32_t ExpandField(std::uint32_t value, DWORD mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t field = (value & mask) >> shift;
  // A 10-bit field loses its two lowest bits: 0x3FF becomes 0xFF.
  if (bits >= 8) return field >> (bits - 8);
  std::uint32_t wide = 0;
  // Repeats the field until at least 8 bits are filled. The 5-bit 10110 becomes 1011010110 after
  // two rounds; produced is 10, so dropping two bits leaves 10110101. Full intensity thus reaches
  // 255 at any width.
  for (int filled = 0; filled < 8; filled += bits) {
    wide = (wide << bits) | field;
  }
  const int produced = ((8 + bits - 1) / bits) * bits;
  return (wide >> (produced - 8)) & 0xFF;
}

}  // namespace

std::uint32_t DecodeTexel(const std::uint8_t* texel, const FormatLayout& layout) {
  std::uint32_t value = 0;
  // The lowest address holds the lowest byte, whatever the host's byte order.
  for (UINT i = 0; i < layout.bytesPerPixel; ++i) value |= std::uint32_t{texel[i]} << (8 * i);
  // Texels without alpha decode as opaque: the R5G6B5 value 0xF800 gives 0xFFFF0000.
  const std::uint32_t alpha = layout.alphaMask != 0 ? ExpandField(value, layout.alphaMask) : 0xFF;
  return (alpha << 24) | (ExpandField(value, layout.redMask) << 16) | (ExpandField(value, layout.greenMask) << 8) |
         ExpandField(value, layout.blueMask);
}

}  // namespace TS50::video
