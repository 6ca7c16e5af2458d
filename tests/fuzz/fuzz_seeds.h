// The parts of a fuzz target besides LLVMFuzzerTestOneInput.
//
// A target is tests/fuzz/<name>_fuzz.cpp (the libFuzzer entry point, built into fuzz_<name> by `make fuzz`)
// with tests/fuzz/<name>_seeds.cpp beside it, which defines MakeFuzzSeeds from the writers in tests/support.
// `make test` runs test_fuzz_<name>: every seed, then every file of tests/fuzz/corpus/<name>/, where each
// input that once crashed the target is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace TS50 {

// Small valid inputs for the target, from which fuzzing starts.
std::vector<std::string> MakeFuzzSeeds();

}  // namespace TS50
