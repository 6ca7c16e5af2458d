// Storage layouts of the pixel formats the software device can hold, and their conversion to the
// 32-bit A8R8G8B8 form the rasteriser samples.
#pragma once

#include <cstdint>

#include "sys/video/d3d_types.h"

namespace TS50::video {

struct FormatLayout {
  UINT bytesPerPixel = 0;
  DWORD redMask = 0;
  DWORD greenMask = 0;
  DWORD blueMask = 0;
  DWORD alphaMask = 0;
};

// The layout of a colour format the device can store, or false for any other format.
bool GetColorFormatLayout(D3DFORMAT format, FormatLayout* layout);
bool IsDepthFormat(D3DFORMAT format);
// Formats the rasteriser can draw into (32-bit, red in bits 16-23).
bool IsRenderableFormat(D3DFORMAT format);

// One stored texel as A8R8G8B8. Fields narrower than 8 bits are widened by repeating their top bits;
// a format without alpha reads as opaque.
std::uint32_t DecodeTexel(const std::uint8_t* texel, const FormatLayout& layout);

}  // namespace TS50::video
