// The pixel memory of one surface: a level of a texture, a render target, a depth buffer or a plain
// offscreen surface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sys/video/d3d_types.h"
#include "sys/video/software/pixel_format.h"
#include "sys/video/software/raster/pixel_views.h"

namespace TS50::video {

class Image {
 public:
  // Zero-filled. Rows are padded to 64 bytes, so callers that ignore the pitch show up at once.
  Image(D3DFORMAT format, UINT width, UINT height);

  D3DFORMAT Format() const { return format_; }
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  bool IsDepth() const { return IsDepthFormat(format_); }
  const FormatLayout& Layout() const { return layout_; }

  // Colour storage (empty for depth images).
  UINT Pitch() const { return pitch_; }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(words_.get()); }

  // Tells the image its stored texels changed, so the sampled copy of a non-32-bit format is rebuilt.
  void MarkModified() {
    sampledCopyStale_ = true;
    ++revision_;
  }
  // Counts the changes marked so far: what was built from the texels is stale once it differs.
  std::uint64_t Revision() const { return revision_; }
  TexelView SampleView();

  // Only for renderable formats.
  ColorTarget AsColorTarget();
  // Only for depth formats.
  DepthTarget AsDepthTarget();

 private:
  D3DFORMAT format_;
  UINT width_;
  UINT height_;
  FormatLayout layout_;
  UINT pitch_ = 0;
  std::unique_ptr<std::uint32_t[]> words_;  // 32-bit words keep every row aligned for 32-bit access
  std::vector<float> depth_;
  std::vector<std::uint32_t> sampledCopy_;
  bool sampledCopyStale_ = true;
  std::uint64_t revision_ = 0;
};

// Largest side of any image; keeps every size computation far from overflow.
constexpr UINT kMaxImageSide = 16384;

// Neither side empty nor beyond kMaxImageSide.
constexpr bool IsImageSizeAllowed(UINT width, UINT height) {
  return width != 0 && height != 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

}  // namespace TS50::video
