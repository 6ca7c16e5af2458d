// An Ogg Vorbis file opened as a sound source (streamed, held compressed, or decoded whole, as the
// builder chooses), read to its end, then read again from a jump back. The last byte picks streaming.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "core/base/file_index.h"
#include "core/sound/ogg_data_source.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool streaming = input.ConsumeBool();
  const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
  RegisterMemoryFile("fuzz.ogg", file.data(), unsigned(file.size()));

  TOggDataSourceBuilder builder;
  if (std::shared_ptr<TSoundDataSource> source = builder.Build("fuzz.ogg", streaming)) {
    std::vector<uint8_t> buffer(4096);
    uint32_t position = 0;
    while (uint32_t got = source->Read(buffer.data(), position, uint32_t(buffer.size()))) position += got;
    source->Read(buffer.data(), position / 2, uint32_t(buffer.size()));
  }
  RegisterMemoryFile("fuzz.ogg", nullptr, 0);
  return 0;
}
