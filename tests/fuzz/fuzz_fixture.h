// A renderer test fixture made the environment of a fuzz target: set up when the target first runs,
// with the debug log off (every input logs, and a file write per line would cost more than the input).
// A fixture that fails to set up stops the process. It is never torn down: the singletons it uses are
// made lazily by the inputs, so at exit they are gone before any static fixture could be; only its
// temporary folders are removed then. Make one with new and keep it in a static pointer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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
    instance_ = this;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(instance_->files_.Path(), ignored);
      std::filesystem::remove_all(instance_->log_.Root(), ignored);
    });
  }
  TFuzzFixture(const TFuzzFixture&) = delete;
  TFuzzFixture& operator=(const TFuzzFixture&) = delete;

  // Ends an input: the device calls it recorded go, so that memory does not grow from input to input
  // (which would also make libFuzzer look for leaks after every input).
  void FinishInput() { this->recording_->ClearCalls(); }

 private:
  void TestBody() override {}

  static inline TFuzzFixture* instance_ = nullptr;
};

}  // namespace TS50
