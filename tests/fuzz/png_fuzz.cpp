// A PNG file decoded through the codec glue, as a texture load does.
#include "core/base/file_index.h"
#include "core/render/image_codecs.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterMemoryFile("fuzz.png", data, unsigned(size));
  TPixelBuffer pixels;
  bool hasTransparency = false;
  LoadPng("fuzz.png", &pixels, &hasTransparency);
  RegisterMemoryFile("fuzz.png", nullptr, 0);
  return 0;
}
