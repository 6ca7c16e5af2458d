// Image files for tests, encoded with the same libraries the SDK decodes them with (libjpeg,
// OpenJPEG; PNG comes from the shared writer). Each encoder returns the file's bytes, so a test can
// write them whole, truncated or altered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/png_writer.h"

namespace TS50 {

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
