/*
 * Finds which rows of a new frame differ from the one a window already shows, and which rows of a
 * scaled picture they touch. Show trims equal rows from the top and the bottom against its tightly
 * packed copy, then copies in and returns the rest, unchanged rows in between included. ScaledRows
 * carries such a range over to the target height.
 */
#include "sys/window/shown_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TS50::winfw {

RowRange ShownFrame::Show(const video::SoftwareDevice::PresentedFrame& frame) {
  const std::size_t rowBytes = std::size_t{frame.width} * sizeof(std::uint32_t);
  const auto source = [&](unsigned y) { return frame.pixels + std::size_t{y} * frame.pitch; };
  const auto shown = [&](unsigned y) { return pixels_.data() + std::size_t{y} * frame.width; };
  RowRange changed{0, frame.height};
  if (known_ && width_ == frame.width && height_ == frame.height) {
    while (changed.first < changed.last && std::memcmp(source(changed.first), shown(changed.first), rowBytes) == 0) {
      ++changed.first;
    }
    while (changed.last > changed.first && std::memcmp(source(changed.last - 1), shown(changed.last - 1), rowBytes) == 0) {
      --changed.last;
    }
  } else {
    pixels_.resize(std::size_t{frame.width} * frame.height);
    known_ = true;
    width_ = frame.width;
    height_ = frame.height;
  }
  for (unsigned y = changed.first; y < changed.last; ++y) std::memcpy(shown(y), source(y), rowBytes);
  return changed;
}

RowRange ScaledRows(const RowRange& source, unsigned sourceHeight, unsigned targetHeight) {
  if (source.Empty() || sourceHeight == 0 || targetHeight == 0) return RowRange{};
  if (sourceHeight == targetHeight) return source;
  // Target row y samples at source row (y + 0.5) x sourceHeight / targetHeight - 0.5, between the rows
  // below and above; a row to spare on each side covers the sampler's rounding.
  const double scale = static_cast<double>(sourceHeight) / targetHeight;
  const auto firstReading = [&](double row) {
    return static_cast<long>(std::floor((row + 0.5) / scale - 0.5));
  };
  // Doubling 100 rows to 200 gives scale 0.5: source rows [10, 11) start at floor(8.5 / 0.5 - 0.5)
  // = 16 and end at floor(12.5 / 0.5 - 0.5) + 2 = 26.
  const long first = firstReading(static_cast<double>(source.first) - 2.0);
  const long last = firstReading(static_cast<double>(source.last) + 1.0) + 2;
  // Source row 0 gives a negative first, so the clamp must come before the conversion to unsigned,
  // which would wrap it.
  return RowRange{static_cast<unsigned>(std::clamp<long>(first, 0, targetHeight)),
                  static_cast<unsigned>(std::clamp<long>(last, 0, targetHeight))};
}

}  // namespace TS50::winfw
