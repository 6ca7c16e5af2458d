// JPEG files made by libjpeg, read and written through the file layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/core/render/codec_test_fixture.h"

namespace TS50 {
namespace {

// Compares the four bytes, alpha included, and gives the largest difference: 0xFFC86432 against
// 0xFFC66437 differs by 2 in red and 5 in blue, so the result is 5. The casts to int let a
// difference go negative before abs.
int ChannelDistance(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8)
    largest = std::max(largest, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return largest;
}

class JpegCodec : public TCodecFixture {
 protected:
  // 32 x 32 RGB samples: four flat 16 x 16 quadrants, one chroma block each.
  static std::vector<uint8_t> Quadrants() {
    std::vector<uint8_t> samples;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Row of quadrants times two plus column: x = 20, y = 5 gives colour 1, and x = 5, y = 20
        // gives colour 2.
        const uint8_t* c = kQuadrantColours[(y / 16) * 2 + x / 16];
        samples.insert(samples.end(), c, c + 3);
      }
    }
    return samples;
  }
  static constexpr uint8_t kQuadrantColours[4][3] = {{200, 100, 50}, {20, 220, 40}, {30, 60, 210}, {128, 128, 128}};
};

TEST_F(JpegCodec, DecodesRgbIntoOpaqueArgbPixels) {
  TPixelBuffer pixels;
  ASSERT_TRUE(LoadJpeg(Write("rgb.jpg", EncodeJpeg(32, 32, 3, Quadrants(), 100)), &pixels));
  ASSERT_EQ(pixels.Width(), 32);
  ASSERT_EQ(pixels.Height(), 32);
  // JPEG stores no alpha, so the loader has to supply 255 itself.
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(pixels.Data()[i] >> 24, 0xFFu) << i;
  // Colour is smoothed across the quadrants' borders; their insides keep it.
  const uint32_t expected[4] = {0xFFC86432u, 0xFF14DC28u, 0xFF1E3CD2u, 0xFF808080u};
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int left = (quadrant % 2) * 16;
    const int top = (quadrant / 2) * 16;
    // Checks the central 8 x 8 pixels, four away from each border: for quadrant 3 that is 20 to 27
    // both ways. The tolerance of 3 covers the loss of encoding.
    for (int y = top + 4; y < top + 12; ++y)
      for (int x = left + 4; x < left + 12; ++x)
        ASSERT_LE(ChannelDistance(pixels.Row(y)[x], expected[quadrant]), 3) << x << "," << y;
  }
}

TEST_F(JpegCodec, GreyGivesEqualChannels) {
  std::vector<uint8_t> samples(8 * 8);
  // A ramp from 0 to 252 in steps of 4. The encoding is lossy, so the test compares the channels
  // with each other and not with these values.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 4);
  TPixelBuffer pixels;
  ASSERT_TRUE(LoadJpeg(Write("grey.jpg", EncodeJpeg(8, 8, 1, samples, 90)), &pixels));
  for (int i = 0; i < 64; ++i) {
    const uint32_t pixel = pixels.Data()[i];
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_EQ(pixel >> 16 & 0xFF, pixel & 0xFF);
    EXPECT_EQ(pixel >> 8 & 0xFF, pixel & 0xFF);
  }
}

TEST_F(JpegCodec, ATruncatedFileIsCompletedAndLogged) {
  const std::string whole = EncodeJpeg(32, 32, 3, Quadrants(), 90);
  TPixelBuffer pixels;
  // Cutting 40 bytes takes the end marker and the data before it. The load still succeeds at full
  // size, and the decoder's warning in the log is the sign that something was lacking.
  ASSERT_TRUE(LoadJpeg(Write("cut.jpg", whole.substr(0, whole.size() - 40)), &pixels));
  EXPECT_EQ(pixels.Width(), 32);
  EXPECT_EQ(pixels.Height(), 32);
  EXPECT_TRUE(log_.Mentions("Premature end of JPEG file"));
}

TEST_F(JpegCodec, BrokenFilesFailCleanly) {
  const std::string whole = EncodeJpeg(32, 32, 3, Quadrants(), 90);
  // The frame header (after FF C0, its length and the precision) claiming 60000 x 60000 pixels.
  std::string oversized = whole;
  const size_t frame = oversized.find("\xFF\xC0");
  // Without a baseline frame header there would be nothing to patch, and the replace below would
  // work from a meaningless position.
  ASSERT_NE(frame, std::string::npos);
  // Five bytes skip the marker (2), the length (2) and the precision (1). Height and width follow
  // as two bytes each, and 0xEA60 is 60000.
  oversized.replace(frame + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut short", whole.substr(0, 30)},
      {"not a JPEG", "\x89PNG and then some"},
      {"bad marker after the start", std::string("\xFF\xD8\xFF\x01garbage", 11)},
      {"oversized header", oversized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelBuffer pixels;
    EXPECT_FALSE(LoadJpeg(Write("broken.jpg", c.bytes), &pixels));
    // A failed load must leave no pixels behind, even where decoding had already begun.
    EXPECT_TRUE(pixels.IsEmpty());
  }
  EXPECT_TRUE(log_.Mentions("LoadJpeg: user:broken.jpg: cannot hold a 60000x60000 image"));
  TPixelBuffer pixels;
  // This name was never written, so the failure comes from opening the file and not from its
  // contents.
  EXPECT_FALSE(LoadJpeg(NameOf("missing.jpg"), &pixels));
}

// 0.755 stands for 75.5 per cent, which truncates to 75 and would round to 76. Comparing whole
// files with the encoder's output at both qualities tells the two apart.
TEST_F(JpegCodec, SaveTruncatesQualityToAPercentage) {
  std::vector<uint32_t> argb;
  const std::vector<uint8_t> samples = Quadrants();
  for (size_t i = 0; i < samples.size(); i += 3)
    argb.push_back(0x7F000000u | uint32_t{samples[i]} << 16 | uint32_t{samples[i + 1]} << 8 | samples[i + 2]);
  // The pitch is in bytes: 32 pixels of 4 bytes make 128. The half-transparent alpha put into the
  // source must have no effect, since the reference file is encoded from the RGB samples alone.
  ASSERT_TRUE(SaveJpeg(NameOf("saved.jpg"), 0.755f, 32, 32, 128, argb.data()));
  const std::string saved = ReadTestFile(files_.UserPath("saved.jpg"));
  EXPECT_EQ(saved, EncodeJpeg(32, 32, 3, samples, 75));
  EXPECT_NE(saved, EncodeJpeg(32, 32, 3, samples, 76));

  TPixelBuffer pixels;
  ASSERT_TRUE(LoadJpeg(NameOf("saved.jpg"), &pixels));
  EXPECT_LE(ChannelDistance(pixels.Data()[0], 0xFFC86432u), 4);
}

TEST_F(JpegCodec, SavingRefusesWhatItCannotWrite) {
  const std::vector<uint32_t> pixel(4, 0xFF000000u);
  // A plain file takes the name that the first save below needs for a folder.
  ASSERT_TRUE(WriteTestFile(files_.UserPath("file"), "x"));
  EXPECT_FALSE(SaveJpeg(NameOf("file/inside.jpg"), 0.9f, 2, 2, 8, pixel.data()));
  EXPECT_FALSE(SaveJpeg(NameOf("zero.jpg"), 0.9f, 0, 2, 8, pixel.data()));
  // A width of 2 needs 8 bytes a row, so a pitch of 4 is refused.
  EXPECT_FALSE(SaveJpeg(NameOf("short.jpg"), 0.9f, 2, 2, 4, pixel.data()));
}

}  // namespace
}  // namespace TS50
