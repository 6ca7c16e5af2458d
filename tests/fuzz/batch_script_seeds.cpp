#include <random>

#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

// The input chooses a script from a grammar, byte by byte; it is not a file: the seeds are fixed
// pseudo-random streams of a few lengths.
std::vector<std::string> MakeFuzzSeeds() {
  std::vector<std::string> seeds;
  std::mt19937 generator(20261212);
  for (size_t length : {8u, 64u, 300u, 1200u}) {
    std::string seed(length, '\0');
    for (char& byte : seed) byte = char(generator() & 0xFF);
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace TS50
