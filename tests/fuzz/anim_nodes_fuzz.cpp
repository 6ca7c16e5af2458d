// An animation file read as the scripts' frame-name lookup ("GetAnimNodes"): the frames' keys and
// positions, or nothing for a file that is not one.
#include <cstdint>

#include "game/anim_nodes_file.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto nodes = ReadAnimNodesText(reinterpret_cast<const char*>(data), size, "fuzz.xml");
  if (nodes) {
    // Positions count the frames from 0.
    for (size_t i = 0; i < nodes->size(); ++i) {
      if ((*nodes)[i].position != static_cast<int>(i)) __builtin_trap();
    }
  }
  return 0;
}
