// Image codec tests: files written into a sandboxed user folder and read back by their virtual names,
// the log captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/string.h"
#include "core/render/image_codecs.h"
#include "tests/support/file_tree.h"
#include "tests/support/image_writer.h"
#include "tests/support/log_capture.h"

namespace TS50 {

class TCodecFixture : public ::testing::Test {
 protected:
  // Writes the file and gives its virtual name.
  TString Write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(WriteTestFile(files_.UserPath(name), bytes));
    return NameOf(name);
  }
  static TString NameOf(const std::string& name) { return TString(("user:" + name).c_str()); }

  // Every pixel of a decoded image, rows in order.
  static std::vector<uint32_t> PixelsOf(const TPixelBuffer& buffer) {
    return std::vector<uint32_t>(buffer.Data(), buffer.Data() + static_cast<size_t>(buffer.Width()) * buffer.Height());
  }

  TLogCapture log_;
  TFileSystemSandbox files_;
};

}  // namespace TS50
