// A scene file decoded as every scene-file reader decodes it.
#include "core/base/scene_record.h"
#include "schema/p3dfile.pb.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsProtoBuf::P3dFile file;
  DecodeSceneRecord("fuzz.p3d", data, size, file);
  return 0;
}
