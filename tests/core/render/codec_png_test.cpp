// PNG files made by libpng, read and written through the file layer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/core/render/codec_test_fixture.h"

namespace TS50 {
namespace {

using PngCodec = TCodecFixture;

// The transparency answer follows from the file having alpha or a transparent colour, not from the
// pixel values: the interlaced case is opaque throughout and still expects true.
struct DecodeCase {
  const char* what;
  TPngImage image;
  std::vector<uint32_t> expected;
  bool transparency;
};

// Rows hold samples packed as the PNG stores them, several to a byte below 8 bits. The colour
// types are PNG's own: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
TPngImage Fixture(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> rows) {
  TPngImage image;
  image.width = width;
  image.height = height;
  image.colorType = colorType;
  image.bitDepth = bitDepth;
  image.rows = std::move(rows);
  return image;
}

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  {
    TPngImage image = Fixture(3, 1, 3, 8, {0, 1, 2});
    image.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    image.paletteAlpha = {0, 128};  // entry 2 stays opaque
    cases.push_back({"palette with tRNS", image, {0x00FF0000u, 0x8000FF00u, 0xFF0000FFu}, true});
  }
  {
    // The high half of a byte is the left pixel, so 0x10 is entry 1 and then entry 0. The expected
    // colours therefore come in the reverse of the palette's order.
    TPngImage image = Fixture(2, 1, 3, 4, {0x10});
    image.palette = {10, 20, 30, 40, 50, 60};
    cases.push_back({"4-bit palette", image, {0xFF28323Cu, 0xFF0A141Eu}, false});
  }
  cases.push_back({"RGB", Fixture(2, 1, 2, 8, {1, 2, 3, 200, 100, 50}), {0xFF010203u, 0xFFC86432u}, false});
  cases.push_back({"RGBA", Fixture(2, 1, 6, 8, {1, 2, 3, 4, 200, 100, 50, 255}), {0x04010203u, 0xFFC86432u}, true});
  // 16-bit samples lose their low byte (stripped, not rounded).
  cases.push_back({"16-bit grey", Fixture(2, 1, 0, 16, {0x12, 0xFF, 0xAB, 0x01}), {0xFF121212u, 0xFFABABABu}, false});
  // 0x1B is 00 01 10 11 in bits. The values 0 to 3 are scaled to the full range by 0x55, so 3
  // reaches 0xFF.
  cases.push_back({"2-bit grey", Fixture(4, 1, 0, 2, {0x1B}), {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu}, false});
  cases.push_back({"grey with alpha", Fixture(1, 1, 4, 8, {77, 9}), {0x094D4D4Du}, true});
  {
    // A colour key makes its pixels transparent like a palette's tRNS does.
    TPngImage image = Fixture(2, 1, 2, 8, {1, 2, 3, 4, 5, 6});
    // The key equals the second pixel. That pixel loses its alpha but keeps its colour, hence
    // 0x00040506 and not zero.
    image.colourKey = std::array<uint16_t, 3>{4, 5, 6};
    cases.push_back({"RGB with colour key", image, {0xFF010203u, 0x00040506u}, true});
  }
  {
    TPngImage image = Fixture(3, 3, 6, 8, {});
    // Each pixel has its own colour, so one put in the wrong place by the interlace passes shows
    // up. At 3 x 3 some of the passes hold no pixels, which the decoder has to cope with.
    for (int i = 0; i < 9; ++i) image.rows.insert(image.rows.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 255});
    image.interlaced = true;
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 9; ++i) expected.push_back(0xFF000000u | i << 16 | (i * 2) << 8 | (i * 3));
    cases.push_back({"interlaced", image, expected, true});
  }
  return cases;
}

TEST_F(PngCodec, DecodesEveryColourTypeIntoArgbPixels) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.what);
    TPixelBuffer pixels;
    // Starts as the opposite of the expected answer, so a loader that never sets it fails the
    // check.
    bool transparency = !c.transparency;
    ASSERT_TRUE(LoadPng(Write("image.png", EncodePng(c.image)), &pixels, &transparency));
    EXPECT_EQ(pixels.Width(), c.image.width);
    EXPECT_EQ(pixels.Height(), c.image.height);
    EXPECT_EQ(PixelsOf(pixels), c.expected);
    EXPECT_EQ(transparency, c.transparency);
  }
}

TEST_F(PngCodec, AGammaChunkIsCorrectedToScreenGamma) {
  TPngImage linear = Fixture(1, 1, 0, 8, {128});
  // A gamma of 1.0 declares the samples linear. Without correction the grey would stay at 128,
  // well outside the tolerance below.
  linear.gamma = 1.0;
  TPixelBuffer pixels;
  bool transparency = true;
  ASSERT_TRUE(LoadPng(Write("linear.png", EncodePng(linear)), &pixels, &transparency));
  // 255 * (128 / 255) ^ (1 / 2.2)
  EXPECT_NEAR(static_cast<int>(pixels.Data()[0] & 0xFF), 186, 1);
}

TEST_F(PngCodec, BrokenFilesFailCleanly) {
  const std::string good = EncodeRgbaPng(8, 8, std::vector<uint32_t>(64, 0xFF102030u));
  std::string oversized = EncodePng(Fixture(1, 1, 0, 8, {0}));
  // IHDR width and height (bytes 16 to 23) of 100000 x 100000, with the chunk's CRC made to match.
  for (int i = 16; i < 24; i += 4) oversized.replace(i, 4, std::string("\x00\x01\x86\xA0", 4));
  // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from byte
  // 12. With the old value the load would fail on the checksum, and the size would not be what was
  // tested.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(oversized.data() + 12), 17);
  // PNG stores the checksum with its high byte first, at bytes 29 to 32 straight after the header
  // data.
  for (int i = 0; i < 4; ++i) oversized[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not a PNG", "GIF89a and some more bytes"},
      {"oversized header", oversized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelBuffer pixels;
    // Starts true, so a failed load has to clear it.
    bool transparency = true;
    EXPECT_FALSE(LoadPng(Write("broken.png", c.bytes), &pixels, &transparency));
    EXPECT_TRUE(pixels.IsEmpty());
    EXPECT_FALSE(transparency);
  }
  // Ties the refusal to the oversized header, since the other cases could fail for reasons of
  // their own.
  EXPECT_TRUE(log_.Mentions("PNG error in user:broken.png: Invalid IHDR data"));
  TPixelBuffer pixels;
  bool transparency = false;
  EXPECT_FALSE(LoadPng(NameOf("missing.png"), &pixels, &transparency));
}

TEST_F(PngCodec, SavedPixelsLoadBackUnchanged) {
  // Rows of 3 pixels inside a pitch of 4; the fourth column must not reach the file.
  const std::vector<uint32_t> source = {0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0xDEADBEEFu,
                                        0x120000FFu, 0xFFFFFFFFu, 0x7F7F7F7Fu, 0xDEADBEEFu};
  // The test does not make the folder "saved", so saving has to cope with a path whose folder is
  // new.
  const TString name = NameOf("saved/out.png");
  // The pitch is 16 bytes for rows of 12. Both rows end in 0xDEADBEEF, which would turn up in the
  // loaded pixels if the pitch were taken for the width.
  ASSERT_TRUE(SavePng(name, source.data(), 3, 2, 16));
  TPixelBuffer pixels;
  bool transparency = false;
  ASSERT_TRUE(LoadPng(name, &pixels, &transparency));
  // PNG is lossless, so the match is exact. 0x120000FF coming back with full blue shows that
  // colour is not multiplied by alpha on the way.
  EXPECT_EQ(PixelsOf(pixels), (std::vector<uint32_t>{0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0x120000FFu, 0xFFFFFFFFu,
                                                     0x7F7F7F7Fu}));
  EXPECT_TRUE(transparency);
}

TEST_F(PngCodec, SavingRefusesWhatItCannotWrite) {
  const std::vector<uint32_t> pixel = {0xFF000000u};
  ASSERT_TRUE(WriteTestFile(files_.UserPath("file"), "x"));
  EXPECT_FALSE(SavePng(NameOf("file/inside.png"), pixel.data(), 1, 1, 4));  // a file stands where the folder would
  // An image without width is refused, though the pitch and the pixels are valid.
  EXPECT_FALSE(SavePng(NameOf("zero.png"), pixel.data(), 0, 1, 4));
  EXPECT_FALSE(SavePng(NameOf("short.png"), pixel.data(), 2, 1, 4));  // rows shorter than the width
}

}  // namespace
}  // namespace TS50
