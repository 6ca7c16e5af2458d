/*
 * Encodes five small PNG files, each with another pixel layout, so that fuzzing starts from images
 * that reach different decoding paths.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/image_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TPngImage palette;
  palette.width = 3;
  palette.height = 2;
  palette.colorType = 3;
  palette.bitDepth = 4;
  // Three 4-bit indices take 12 bits, padded to two bytes a row: 0x01 0x20 holds 0, 1, 2 and 0x12
  // 0x00 holds 1, 2, 0.
  palette.rows = {0x01, 0x20, 0x12, 0x00};
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // Two alphas for three colours: PNG treats the third as opaque.
  palette.paletteAlpha = {128, 255};

  TPngImage grey16;
  grey16.width = 2;
  grey16.height = 2;
  grey16.colorType = 0;
  grey16.bitDepth = 16;
  grey16.rows = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00};
  // The key equals the second pixel of the first row, 0xFFFF.
  grey16.colourKey = std::array<uint16_t, 3>{0xFFFF, 0, 0};
  grey16.gamma = 0.45455;

  TPngImage interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colorType = 2;
  interlaced.rows.assign(9 * 9 * 3, 0x5A);
  interlaced.interlaced = true;

  TPngImage greyAlpha;
  greyAlpha.width = 2;
  greyAlpha.height = 1;
  greyAlpha.colorType = 4;
  greyAlpha.rows = {10, 20, 30, 40};

  return {EncodeRgbaPng(2, 2, {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFF00FF00}), EncodePng(palette),
          EncodePng(grey16), EncodePng(interlaced), EncodePng(greyAlpha)};
}

}  // namespace TS50
