// A layout file read into its items, as the layout script functions read one.
#include <cstdint>

#include "game/layout_file.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadLayoutText(reinterpret_cast<const char*>(data), size, "fuzz.xml");
  return 0;
}
