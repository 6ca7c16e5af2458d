// Scaling a presented frame into memory of another size: the device's bilinear textured path over the
// whole target, the same on its drawing threads as on one, through the specialised path as through the
// general one.
#include <algorithm>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

constexpr UINT kFrameWidth = 24;
constexpr UINT kFrameHeight = 10;

// A frame whose every texel differs from its neighbours, with a row pitch wider than the row.
std::vector<std::uint32_t> FramePixels(UINT pitch) {
  std::vector<std::uint32_t> pixels(std::size_t{pitch} * kFrameHeight, 0xDEADBEEF);
  for (UINT y = 0; y < kFrameHeight; ++y) {
    for (UINT x = 0; x < kFrameWidth; ++x) {
      pixels[std::size_t{y} * pitch + x] = 0x12000000u | (x * 10) << 16 | (y * 25) << 8 | ((x * y * 7) & 0xFF);
    }
  }
  return pixels;
}

std::vector<std::uint32_t> Scaled(UINT width, UINT height, UINT threads, bool fastPaths, UINT firstRow = 0,
                                  UINT lastRow = ~0u) {
  TestDevice device(8, 8, D3DFMT_X8R8G8B8, WithThreads(threads));
  device->SetFastPathsEnabled(fastPaths);
  constexpr UINT kPitch = kFrameWidth + 3;
  const std::vector<std::uint32_t> frame = FramePixels(kPitch);
  // Memory beyond each target row is left alone.
  const UINT pitch = width + 2;
  std::vector<std::uint32_t> target(std::size_t{pitch} * height, 0x55555555);
  device->ScaleFrame(SoftwareDevice::PresentedFrame{frame.data(), kFrameWidth, kFrameHeight, kPitch},
                     SoftwareDevice::FrameTarget{target.data(), width, height, pitch, firstRow, std::min(lastRow, height)});
  return target;
}

TEST(FrameScaling, EveryWayOfDrawingGivesTheSamePixels) {
  const struct {
    UINT width;
    UINT height;
  } sizes[] = {{kFrameWidth, kFrameHeight}, {60, 25}, {30, 40}, {13, 7}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    const std::vector<std::uint32_t> reference = Scaled(size.width, size.height, 1, false);
    EXPECT_EQ(Scaled(size.width, size.height, 1, true), reference);
    EXPECT_EQ(Scaled(size.width, size.height, 4, true), reference);
    const UINT pitch = size.width + 2;
    for (UINT y = 0; y < size.height; ++y) {
      for (UINT x = 0; x < size.width; ++x) EXPECT_EQ(reference[std::size_t{y} * pitch + x] >> 24, 0xFFu) << x << "," << y;
      EXPECT_EQ(reference[std::size_t{y} * pitch + size.width], 0x55555555u);
    }
  }
}

TEST(FrameScaling, OnlyTheRowsAskedForAreWritten) {
  constexpr UINT kWidth = 50, kHeight = 23, kFirst = 6, kLast = 15;
  const std::vector<std::uint32_t> whole = Scaled(kWidth, kHeight, 4, true);
  const std::vector<std::uint32_t> band = Scaled(kWidth, kHeight, 4, true, kFirst, kLast);
  const UINT pitch = kWidth + 2;
  for (UINT y = 0; y < kHeight; ++y) {
    const bool inside = y >= kFirst && y < kLast;
    for (UINT x = 0; x < kWidth; ++x) {
      EXPECT_EQ(band[std::size_t{y} * pitch + x], inside ? whole[std::size_t{y} * pitch + x] : 0x55555555u) << x << "," << y;
    }
  }
}

TEST(FrameScaling, TheFrameSpreadsOverTheWholeTarget) {
  const std::vector<std::uint32_t> frame = FramePixels(kFrameWidth);
  const auto texel = [&](UINT x, UINT y) { return frame[std::size_t{y} * kFrameWidth + x] | 0xFF000000u; };
  // At its own size the frame is copied.
  const std::vector<std::uint32_t> same = Scaled(kFrameWidth, kFrameHeight, 1, true);
  for (UINT y = 0; y < kFrameHeight; ++y) {
    for (UINT x = 0; x < kFrameWidth; ++x) EXPECT_EQ(same[std::size_t{y} * (kFrameWidth + 2) + x], texel(x, y));
  }
  // Doubled, the corners stay the frame's corners (clamped at the edges) and every other pixel blends
  // the two texels it lies between, by a quarter and three quarters.
  const UINT width = kFrameWidth * 2;
  const UINT pitch = width + 2;
  const std::vector<std::uint32_t> doubled = Scaled(width, kFrameHeight * 2, 1, true);
  EXPECT_EQ(doubled[0], texel(0, 0));
  EXPECT_EQ(doubled[std::size_t{kFrameHeight * 2 - 1} * pitch + width - 1], texel(kFrameWidth - 1, kFrameHeight - 1));
  const std::uint32_t between = doubled[3];  // between texels 1 and 2 of the top row, nearer 1
  const auto red = [](std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
  EXPECT_NEAR(red(between), (3 * red(texel(1, 0)) + red(texel(2, 0))) / 4, 1);
}

}  // namespace
}  // namespace TS50::video::testing
