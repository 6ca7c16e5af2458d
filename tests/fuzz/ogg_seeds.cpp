#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/ogg_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  // The last byte picks streaming (odd) or not.
  const std::string mono = MakeOggTone(0.05f, 8000, 1);
  const std::string stereo = MakeOggTone(0.1f, 22050, 2, 1000.0f);
  return {mono + '\1', stereo + '\0', mono.substr(0, 200) + '\0'};
}

}  // namespace TS50
