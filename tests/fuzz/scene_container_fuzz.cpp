// A scene file loaded through its container as the asset loader loads it, its children drawn, exported and
// looked up.
#include "tests/fuzz/container_fuzz.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* fixture = new TContainerFuzz<TP3dFile>("fuzz.p3d");
  fixture->Run(data, size);
  return 0;
}
