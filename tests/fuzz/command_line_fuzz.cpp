// A command line (the program's arguments joined, or a launcher's text) read as start-up reads it, and its
// settings stored.
#include <string>

#include "core/base/settings.h"
#include "launch/command_line.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TString commandLine(std::string(reinterpret_cast<const char*>(data), size).c_str());
  ApplyCommandLineSettings(ParseCommandLine(commandLine));
  GetSettingBool("windowed");
  ResetSettings();
  return 0;
}
