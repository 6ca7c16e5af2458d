// Image files for tests, encoded with the same libraries the SDK decodes them with (libpng,
// libjpeg, OpenJPEG). Each encoder returns the file's bytes, so a test can write them whole,
// truncated or altered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TS50 {

struct TPngFixture {
  int width = 0;
  int height = 0;
  int colorType = 6;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bitDepth = 8;
  // height rows of samples exactly as the file stores them (16-bit samples big-endian, bit
  // depths below 8 packed).
  std::vector<uint8_t> rows;
  std::vector<uint8_t> palette;       // r, g, b per entry
  std::vector<uint8_t> paletteAlpha;  // the tRNS chunk of a palette image
  // The tRNS chunk of a grey image (its first value) or an RGB image.
  std::optional<std::array<uint16_t, 3>> colourKey;
  std::optional<double> gamma;  // a gAMA chunk
  bool interlaced = false;
};
std::string EncodePng(const TPngFixture& image);

// 8-bit RGBA pixels as a PNG (each pixel A << 24 | R << 16 | G << 8 | B).
std::string EncodeRgbaPng(int width, int height, const std::vector<uint32_t>& argb);

// A baseline JPEG of grey (components 1) or RGB (components 3) samples, rows without padding.
std::string EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples, int quality);

struct TJpeg2000Component {
  int precision = 8;
  bool isSigned = false;
  int dx = 1;  // subsampling
  int dy = 1;
  bool alpha = false;  // marked as opacity (a cdef box in JP2 files)
  // ceil(width / dx) x ceil(height / dy) samples, rows first.
  std::vector<int32_t> samples;
};

struct TJpeg2000Fixture {
  int width = 0;
  int height = 0;
  bool grey = false;        // grey colour space, else sRGB
  bool codestream = false;  // a raw codestream instead of a JP2 file
  std::vector<TJpeg2000Component> components;
};
// Encoded losslessly, so the samples decode unchanged.
std::string EncodeJpeg2000(const TJpeg2000Fixture& image);

}  // namespace TS50
