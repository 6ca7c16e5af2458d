// What a window shows, kept to send only what a frame changes.
#include "sys/window/shown_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace TS50::winfw {
namespace {

using Frame = video::SoftwareDevice::PresentedFrame;

TEST(ShownFrame, ANewFrameChangesTheRowsThatDiffer) {
  constexpr unsigned kWidth = 5, kHeight = 9, kPitch = 7;
  std::vector<std::uint32_t> pixels(kPitch * kHeight, 1);
  const Frame frame{pixels.data(), kWidth, kHeight, kPitch};
  ShownFrame shown;
  EXPECT_EQ(shown.Show(frame), (RowRange{0, kHeight}));  // nothing shown yet
  EXPECT_TRUE(shown.Show(frame).Empty());                // still
  pixels[kPitch * 8 + 6] = 2;                            // beyond the row's pixels: not shown
  EXPECT_TRUE(shown.Show(frame).Empty());
  pixels[kPitch * 3 + 4] = 2;
  pixels[kPitch * 6] = 2;
  EXPECT_EQ(shown.Show(frame), (RowRange{3, 7}));
  EXPECT_TRUE(shown.Show(frame).Empty());  // the changed rows are what is shown now
  pixels[kPitch * 6] = 1;
  EXPECT_EQ(shown.Show(frame), (RowRange{6, 7}));
  shown.Forget();
  EXPECT_EQ(shown.Show(frame), (RowRange{0, kHeight}));
  const Frame smaller{pixels.data(), kWidth, kHeight - 1, kPitch};
  EXPECT_EQ(shown.Show(smaller), (RowRange{0, kHeight - 1}));
}

// Every target row that reads a changed source row is in the range: row y reads rows floor(v) and (with
// a weight above 0) floor(v) + 1 of the source, v = (y + 0.5) x source / target - 0.5.
TEST(ShownFrame, ScaledRowsHoldEveryRowThatReadsAChangedOne) {
  for (const auto& [source, target] : {std::pair{768u, 1024u}, {819u, 1024u}, {768u, 900u}, {600u, 400u}, {7u, 7u}}) {
    for (const RowRange changed : {RowRange{0, 1}, RowRange{5, 6}, RowRange{3, 7}, RowRange{source - 1, source},
                                   RowRange{0, source}}) {
      const RowRange scaled = ScaledRows(changed, source, target);
      unsigned needed = 0;
      for (unsigned y = 0; y < target; ++y) {
        const double v = (y + 0.5) * source / target - 0.5;
        const long below = static_cast<long>(std::floor(v));
        const bool reads = (below >= static_cast<long>(changed.first) && below < static_cast<long>(changed.last)) ||
                           (v > below && below + 1 >= static_cast<long>(changed.first) &&
                            below + 1 < static_cast<long>(changed.last));
        if (!reads) continue;
        ++needed;
        EXPECT_TRUE(y >= scaled.first && y < scaled.last) << source << " -> " << target << ": row " << y;
      }
      // A few rows to spare, no more.
      EXPECT_LE(scaled.last - scaled.first, needed + 8) << source << " -> " << target;
    }
  }
  EXPECT_TRUE(ScaledRows(RowRange{4, 4}, 768, 1024).Empty());
}

}  // namespace
}  // namespace TS50::winfw
