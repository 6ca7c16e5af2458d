// PNG files written with libpng, the library the SDK decodes them with. The encoder returns the file's
// bytes, so a caller can write them whole, truncated or altered, or embed them in a source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TS50 {

struct TPngImage {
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
  int compressionLevel = -1;  // zlib's 0 to 9; -1 its default
};

// The file's bytes. An image libpng refuses, or one without rows, throws std::runtime_error: the
// images are the program's own, so that is a fault of the program.
std::string EncodePng(const TPngImage& image);

// 8-bit RGBA pixels as a PNG (each pixel A << 24 | R << 16 | G << 8 | B).
std::string EncodeRgbaPng(int width, int height, const std::vector<uint32_t>& argb, int compressionLevel = -1);

}  // namespace TS50
