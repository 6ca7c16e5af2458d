// A string-table file, plain XML or a "ZXML" container, loaded and then asked for a label with arguments.
// The input is the label (up to the first backslash that does not double one), then the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "core/app/string_table.h"
#include "core/base/file_index.h"
#include "core/base/vectorlist.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string label = input.ConsumeRandomLengthString(64);
  const std::string file = input.ConsumeRemainingBytesAsString();
  RegisterMemoryFile("fuzzstrings.xml", file.data(), unsigned(file.size()));

  TStringTable table;
  table.Load("fuzzstrings.xml");
  const TString arguments[2] = {"first", "%" + TString(label.c_str()) + "%"};
  table.GetString(label.c_str(), 2, arguments);
  TQmVectorList<TString> flashVars;
  table.CollectFlashVars(flashVars);

  RegisterMemoryFile("fuzzstrings.xml", nullptr, 0);
  return 0;
}
