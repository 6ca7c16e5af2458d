#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

// The input is a stream of calls decoded byte by byte, not a file: streams long enough for dozens of
// calls.
std::vector<std::string> MakeFuzzSeeds() { return RandomByteSeeds(20240917, {16, 200, 1000, 4000}); }

}  // namespace TS50
