// A JPEG-2000 file (JP2 or raw codestream) decoded through the codec glue, as a texture load does.
#include "core/base/file_index.h"
#include "core/render/image_codecs.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterMemoryFile("fuzz.jp2", data, unsigned(size));
  TPixelBuffer pixels;
  bool hasAlpha = false;
  LoadJpeg2000("fuzz.jp2", &pixels, &hasAlpha);
  RegisterMemoryFile("fuzz.jp2", nullptr, 0);
  return 0;
}
