// A settings document ("settings.xml", "user:postsettings.xml" from an HTTP answer) applied to the store.
#include "core/base/settings.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ApplySettingsDocument(reinterpret_cast<const char*>(data), int(size), "fuzz.xml");
  GetSettingBool("windowed");
  ResetSettings();
  return 0;
}
