#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

// The input chooses a script from a grammar, byte by byte; it is not a file.
std::vector<std::string> MakeFuzzSeeds() { return RandomByteSeeds(20261212, {8, 64, 300, 1200}); }

}  // namespace TS50
