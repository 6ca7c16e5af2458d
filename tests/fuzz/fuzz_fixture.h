// A renderer test fixture made the environment of a fuzz target: set up once when the target first
// runs and torn down when the process ends, with the debug log off (every input logs, and a file write
// per line would cost more than the input). A fixture that fails to set up stops the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/base/log.h"

namespace TS50 {

template <class Fixture>
class TFuzzFixture : public Fixture {
 public:
  TFuzzFixture() {
    this->SetUp();
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "the fuzz target's fixture did not set up\n");
      std::abort();
    }
    ResetDebugLog();
  }
  ~TFuzzFixture() override { this->TearDown(); }

  // Ends an input: the device calls it recorded go, so that memory does not grow from input to input
  // (which would also make libFuzzer look for leaks after every input).
  void FinishInput() { this->recording_->ClearCalls(); }

 private:
  void TestBody() override {}
};

}  // namespace TS50
