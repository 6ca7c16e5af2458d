/*
 * Encodes three small images that differ in component count, sign, precision, container and
 * sampling.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/image_writer.h"

namespace TS50 {
namespace {

TJpeg2000Component Component(int samples, int32_t first, int precision = 8, bool isSigned = false) {
  TJpeg2000Component component;
  component.precision = precision;
  component.isSigned = isSigned;
  // Values rise by one from first: 12 samples from 200 end at 211, still within 8 bits.
  for (int i = 0; i < samples; ++i) component.samples.push_back(first + i);
  return component;
}

}  // namespace

std::vector<std::string> MakeFuzzSeeds() {
  TJpeg2000Fixture rgba;
  rgba.width = 4;
  rgba.height = 3;
  rgba.components = {Component(12, 10), Component(12, 50), Component(12, 90), Component(12, 200)};
  rgba.components[3].alpha = true;

  TJpeg2000Fixture grey;
  grey.width = 3;
  grey.height = 3;
  grey.grey = true;
  grey.codestream = true;
  // Nine samples for 3 x 3, running from -100 to -92, which needs the signed flag.
  grey.components = {Component(9, -100, 12, true)};

  TJpeg2000Fixture subsampled;
  subsampled.width = 4;
  subsampled.height = 4;
  subsampled.components = {Component(16, 0), Component(4, 100), Component(4, 200)};
  // A step of 2 each way leaves 2 x 2 samples of the 4 x 4 image, hence four in these components
  // against 16 in the first.
  for (int c = 1; c < 3; ++c) subsampled.components[size_t(c)].dx = subsampled.components[size_t(c)].dy = 2;

  return {EncodeJpeg2000(rgba), EncodeJpeg2000(grey), EncodeJpeg2000(subsampled)};
}

}  // namespace TS50
