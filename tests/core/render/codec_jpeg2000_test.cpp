// JPEG-2000 files made by OpenJPEG, read through the file layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/render/codec_test_fixture.h"

namespace TS50 {
namespace {

using Jpeg2000Codec = TCodecFixture;

// Samples run in row order over the component's own grid, so a subsampled component passes fewer
// values than the image has pixels. The sign, alpha and subsampling fields keep their defaults
// unless the caller changes them.
TJpeg2000Component Component(std::vector<int32_t> samples, int precision = 8) {
  TJpeg2000Component component;
  component.samples = std::move(samples);
  component.precision = precision;
  return component;
}

// The flag lets a decoder find alpha by its marking instead of by its position.
TJpeg2000Component Alpha(std::vector<int32_t> samples) {
  TJpeg2000Component component = Component(std::move(samples));
  component.alpha = true;
  return component;
}

// Expected pixels are 0xAARRGGBB in row order. Of the two booleans in an image's initialiser, the
// first is true for the grey cases and the second where a raw codestream is written.
struct DecodeCase {
  const char* what;
  TJpeg2000Fixture image;
  std::vector<uint32_t> expected;
  bool hasAlpha;
};

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  // Each call builds a new vector, so a case that appends a fourth component leaves the others
  // alone. Pixels read down the columns: the third is 10, 30, 50, or 0x0A1E32.
  const auto rgb = [] {
    return std::vector<TJpeg2000Component>{Component({255, 0, 10, 20}), Component({0, 255, 30, 40}),
                                           Component({0, 0, 50, 60})};
  };
  const std::vector<uint32_t> rgbPixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0A1E32u, 0xFF14283Cu};

  cases.push_back({"three components", {2, 2, false, false, rgb()}, rgbPixels, false});
  {
    TJpeg2000Fixture image{2, 2, false, false, rgb()};
    image.components.push_back(Alpha({0, 64, 128, 255}));
    // Alpha 0, 64, 128, 255 becomes the top bytes 00, 40, 80, FF. Colour is not multiplied by it:
    // the first pixel stays full red at alpha 0.
    cases.push_back({"four components, alpha by its flag", image,
                     {0x00FF0000u, 0x4000FF00u, 0x800A1E32u, 0xFF14283Cu}, true});
  }
  {
    // A raw codestream says nothing about alpha: the fourth component is taken for it.
    TJpeg2000Fixture image{2, 2, false, true, rgb()};
    // Built without the alpha flag, so the expected top bytes 01 to 04 can come from its position
    // alone.
    image.components.push_back(Component({1, 2, 3, 4}));
    cases.push_back({"four-component codestream", image, {0x01FF0000u, 0x0200FF00u, 0x030A1E32u, 0x0414283Cu}, true});
  }
  cases.push_back({"grey", {2, 1, true, false, {Component({7, 250})}}, {0xFF070707u, 0xFFFAFAFAu}, false});
  cases.push_back(
      {"grey with alpha", {2, 1, true, false, {Component({7, 250}), Alpha({9, 99})}}, {0x09070707u, 0x63FAFAFAu}, true});
  // Deeper samples keep their top 8 bits; shallower ones are moved up to them.
  cases.push_back({"12-bit", {2, 1, true, false, {Component({0xABC, 0xFFF}, 12)}}, {0xFFABABABu, 0xFFFFFFFFu}, false});
  // The shift leaves the low four bits zero: 0xA becomes 0xA0, not the 0xAA that repeating the
  // bits would give.
  cases.push_back({"4-bit", {2, 1, true, false, {Component({0xA, 0x1}, 4)}}, {0xFFA0A0A0u, 0xFF101010u}, false});
  {
    TJpeg2000Component signedGrey = Component({-128, 0, 127});
    signedGrey.isSigned = true;
    // Signed samples are moved up by half the range: -128 becomes 0, 0 becomes 0x80 and 127
    // becomes 0xFF.
    cases.push_back({"signed", {3, 1, true, false, {signedGrey}}, {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}, false});
  }
  {
    // Green and blue at half resolution each way: one sample covers a 2 x 2 block.
    TJpeg2000Component green = Component({100, 200});
    TJpeg2000Component blue = Component({1, 2});
    // A 4 x 2 image then needs just two green samples: 100 serves columns 0 and 1 of both rows,
    // 200 columns 2 and 3. Pixel 2 is therefore 30, 200, 2, or 0x1EC802.
    green.dx = green.dy = blue.dx = blue.dy = 2;
    TJpeg2000Fixture image{4, 2, false, false, {Component({10, 20, 30, 40, 50, 60, 70, 80}), green, blue}};
    cases.push_back({"subsampled",
                     image,
                     {0xFF0A6401u, 0xFF146401u, 0xFF1EC802u, 0xFF28C802u, 0xFF326401u, 0xFF3C6401u, 0xFF46C802u,
                      0xFF50C802u},
                     false});
  }
  return cases;
}

TEST_F(Jpeg2000Codec, MapsComponentsIntoArgbPixels) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.what);
    TPixelBuffer pixels;
    // Starts as the opposite of the answer, so the check below fails if the loader leaves it
    // unset.
    bool hasAlpha = !c.hasAlpha;
    ASSERT_TRUE(LoadJpeg2000(Write("image.jp2", EncodeJpeg2000(c.image)), &pixels, &hasAlpha));
    EXPECT_EQ(pixels.Width(), c.image.width);
    EXPECT_EQ(pixels.Height(), c.image.height);
    EXPECT_EQ(std::vector<uint32_t>(pixels.Data(), pixels.Data() + c.expected.size()), c.expected);
    EXPECT_EQ(hasAlpha, c.hasAlpha);
  }
}

TEST_F(Jpeg2000Codec, BrokenFilesFailCleanly) {
  const std::string whole = EncodeJpeg2000({2, 2, true, false, {Component({1, 2, 3, 4})}});
  // A codestream whose size marker (after SOC, SIZ, its length and capabilities) claims
  // 100000 x 100000 pixels in one tile.
  std::string oversized = EncodeJpeg2000({2, 2, true, true, {Component({1, 2, 3, 4})}});
  // The explicit length is needed because the first byte is zero and would end a plain C string.
  // Each half is 0x000186A0, 100000 in big-endian order.
  const std::string size("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8);
  oversized.replace(8, 8, size);    // image width and height
  // The image offsets lie between, in bytes 16 to 23, and stay as they were. A tile as large as
  // the image keeps the count at one.
  oversized.replace(24, 8, size);   // tile width and height
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature only", whole.substr(0, 12)},
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"not JPEG-2000", "this is no image at all"},
      {"oversized header", oversized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelBuffer pixels;
    // Starts true, so a failed load has to reset it as well as leave the buffer empty.
    bool hasAlpha = true;
    EXPECT_FALSE(LoadJpeg2000(Write("broken.jp2", c.bytes), &pixels, &hasAlpha));
    EXPECT_TRUE(pixels.IsEmpty());
    EXPECT_FALSE(hasAlpha);
  }
  EXPECT_TRUE(log_.Mentions("LoadJpeg2000: user:broken.jp2: cannot hold a 100000x100000 image"));
}

}  // namespace
}  // namespace TS50
