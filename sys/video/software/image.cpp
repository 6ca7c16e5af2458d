/*
 * Holds a surface's pixels and hands out views of them for sampling, colour output and depth.
 * Colour images live in padded 32-bit words, depth images in one float per pixel without padding.
 * Formats other than the two 8-bit-per-channel ones sampled in place go through a decoded copy,
 * rebuilt on demand.
 */
#include "sys/video/software/image.h"

namespace TS50::video {

Image::Image(D3DFORMAT format, UINT width, UINT height) : format_(format), width_(width), height_(height) {
  if (IsDepthFormat(format)) {
    depth_.assign(std::size_t{width} * height, 0.0f);
    return;
  }
  GetColorFormatLayout(format, &layout_);
  const UINT rowBytes = width * layout_.bytesPerPixel;
  // Rounds up to the next multiple of 64: 17 pixels of 4 bytes need 68 bytes and get 128.
  pitch_ = (rowBytes + 63) / 64 * 64;
  const std::size_t wordCount = std::size_t{pitch_} / 4 * height;
  words_ = std::make_unique<std::uint32_t[]>(wordCount);  // value-initialised: zero
}

TexelView Image::SampleView() {
  TexelView view;
  view.width = static_cast<int>(width_);
  view.height = static_cast<int>(height_);
  if (format_ == D3DFMT_A8R8G8B8 || format_ == D3DFMT_X8R8G8B8) {
    view.pixels = words_.get();
    view.pitch = static_cast<int>(pitch_ / 4);
    view.alphaFill = format_ == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    return view;
  }
  if (layout_.bytesPerPixel == 0) return TexelView{};
  // Whoever writes through Bytes() must call MarkModified afterwards, or this keeps returning the
  // old texels.
  if (sampledCopyStale_) {
    sampledCopy_.resize(std::size_t{width_} * height_);
    const std::uint8_t* bytes = Bytes();
    for (UINT y = 0; y < height_; ++y) {
      const std::uint8_t* row = bytes + std::size_t{y} * pitch_;
      for (UINT x = 0; x < width_; ++x) {
        sampledCopy_[std::size_t{y} * width_ + x] = DecodeTexel(row + x * layout_.bytesPerPixel, layout_);
      }
    }
    sampledCopyStale_ = false;
  }
  view.pixels = sampledCopy_.data();
  view.pitch = static_cast<int>(width_);
  return view;
}

ColorTarget Image::AsColorTarget() {
  ColorTarget target;
  target.pixels = words_.get();
  target.width = static_cast<int>(width_);
  target.height = static_cast<int>(height_);
  // Views count pitch in pixels, not bytes.
  target.pitch = static_cast<int>(pitch_ / 4);
  target.forceOpaque = format_ == D3DFMT_X8R8G8B8;
  return target;
}

DepthTarget Image::AsDepthTarget() {
  DepthTarget target;
  target.values = depth_.data();
  target.width = static_cast<int>(width_);
  target.height = static_cast<int>(height_);
  target.pitch = static_cast<int>(width_);
  return target;
}

}  // namespace TS50::video
