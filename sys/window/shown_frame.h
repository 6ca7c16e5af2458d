// What a window shows, kept to find what a new frame changes: a frame whose rows all equal the ones
// shown needs no drawing into the window, and one that changes a few rows needs only those redrawn.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/video/software/software_device.h"

namespace TS50::winfw {

// Rows [first, last) of a picture; none when first == last.
struct RowRange {
  unsigned first = 0;
  unsigned last = 0;

  bool Empty() const { return first >= last; }
  bool operator==(const RowRange&) const = default;
};

class ShownFrame {
 public:
  // The rows of frame that differ from the frame shown before (every row the first time, after Forget,
  // or when the size changed), which it now remembers as shown.
  RowRange Show(const video::SoftwareDevice::PresentedFrame& frame);
  // The window lost what it showed: the next frame is new throughout.
  void Forget() { known_ = false; }

 private:
  bool known_ = false;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// The rows of a picture targetHeight high, scaled bilinearly from one sourceHeight high with the pixel
// centres on each other's (as the device scales frames), that read any of the source rows.
RowRange ScaledRows(const RowRange& source, unsigned sourceHeight, unsigned targetHeight);

}  // namespace TS50::winfw
