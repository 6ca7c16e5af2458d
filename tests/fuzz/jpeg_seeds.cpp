/*
 * Offers a colour JPEG, a grey one, and the colour one cut to half its bytes.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/image_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  std::vector<uint8_t> rgb(8 * 8 * 3);
  // The cast wraps at 256: index 37 gives 259, stored as 3.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
  const std::vector<uint8_t> grey(5 * 3, 0x80);
  const std::string full = EncodeJpeg(8, 8, 3, rgb, 90);
  return {full, EncodeJpeg(5, 3, 1, grey, 50), full.substr(0, full.size() / 2)};
}

}  // namespace TS50
