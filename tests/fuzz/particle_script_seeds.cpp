/*
 * Hands the target three ready-made particle scripts as its starting inputs.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/particle_scripts.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() { return {kSparks, kSmoke, kFountain}; }

}  // namespace TS50
