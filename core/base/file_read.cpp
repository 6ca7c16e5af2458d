#include "core/base/file_read.h"

#include "core/base/file.h"
#include "core/base/log.h"

namespace TS50 {

bool ReadWholeFile(const TString& name, std::string* bytes, size_t maxBytes) {
  bytes->clear();
  TFile file;
  if (!file.Open(name, kFileRead)) return false;
  const long size = file.GetSize();
  if (size < 0 || size_t(size) > maxBytes) {
    DebugLog(TString::Format("ReadWholeFile: %s is too large (%d bytes)", name, int64_t(size)));
    return false;
  }
  bytes->resize(size_t(size));
  if (size > 0 && file.Read(bytes->data(), unsigned(size)) != unsigned(size)) {
    DebugLog(TString::Format("ReadWholeFile: %s could not be read completely", name));
    bytes->clear();
    return false;
  }
  return true;
}

}  // namespace TS50
