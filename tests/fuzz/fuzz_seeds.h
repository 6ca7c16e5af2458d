// The parts of a fuzz target besides LLVMFuzzerTestOneInput.
//
// A target is tests/fuzz/<name>_fuzz.cpp (the libFuzzer entry point, built into fuzz_<name> by `make fuzz`)
// with tests/fuzz/<name>_seeds.cpp beside it, which defines MakeFuzzSeeds from the writers in tests/support.
// `make test` runs test_fuzz_<name>: every seed, then every file of tests/fuzz/corpus/<name>/, where each
// input that once crashed the target is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace TS50 {

// Small valid inputs for the target, from which fuzzing starts.
std::vector<std::string> MakeFuzzSeeds();

// Seeds for a target whose input is decoded byte by byte rather than read as a file: fixed pseudo-random
// streams of the given lengths.
inline std::vector<std::string> RandomByteSeeds(uint32_t generatorSeed, std::initializer_list<size_t> lengths) {
  std::vector<std::string> seeds;
  std::mt19937 generator(generatorSeed);
  for (size_t length : lengths) {
    std::string seed(length, '\0');
    for (char& byte : seed) byte = char(generator() & 0xFF);
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace TS50
