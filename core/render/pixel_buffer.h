// The one owner of decoded image pixels: width x height 32-bit values A << 24 | R << 16 | G << 8 | B
// (bytes B, G, R, A in memory), top row first, rows without padding. Every decoder fills one and
// every consumer frees it the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace TS50 {

class TPixelBuffer {
 public:
  // The largest image accepted anywhere: sides and the pixel count are bounded so that
  // width x height x 4 never overflows and a forged header cannot ask for gigabytes.
  static constexpr int kMaxSide = 32768;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;  // 256 MB of pixels

  static bool IsAllowedSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           int64_t{width} * height <= kMaxPixels;
  }

  TPixelBuffer() = default;
  TPixelBuffer(TPixelBuffer&& other) noexcept { *this = std::move(other); }
  TPixelBuffer& operator=(TPixelBuffer&& other) noexcept {
    pixels_ = std::move(other.pixels_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    return *this;
  }

  // Zeroed pixels of the size; false (and empty) for a size outside the bounds or when memory
  // runs out.
  bool Allocate(int width, int height) {
    Reset();
    if (!IsAllowedSize(width, height)) return false;
    pixels_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
    if (!pixels_) return false;
    width_ = width;
    height_ = height;
    return true;
  }
  void Reset() {
    pixels_.reset();
    width_ = 0;
    height_ = 0;
  }

  bool IsEmpty() const { return !pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t* Data() { return pixels_.get(); }
  const uint32_t* Data() const { return pixels_.get(); }
  uint32_t* Row(int y) { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const uint32_t* Row(int y) const { return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_); }

 private:
  std::unique_ptr<uint32_t[]> pixels_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace TS50
