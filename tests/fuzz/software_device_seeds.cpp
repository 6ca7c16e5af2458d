#include <random>

#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

// The input is a stream of calls decoded byte by byte, not a file: the seeds are fixed pseudo-random
// streams of a few lengths, long enough for dozens of calls.
std::vector<std::string> MakeFuzzSeeds() {
  std::vector<std::string> seeds;
  std::mt19937 generator(20240917);
  for (size_t length : {16u, 200u, 1000u, 4000u}) {
    std::string seed(length, '\0');
    for (char& byte : seed) byte = char(generator() & 0xFF);
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace TS50
