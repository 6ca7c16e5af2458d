#include "core/base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/file.h"
#include "core/base/file_disk.h"
#include "core/base/file_index.h"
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

TString DescribeUnreadableFile(const TString& name) {
  // A "::" name is its path as written; the index resolves it only when the file can be read.
  TString path = name.StartsWith("::") ? name.Substring(2) : TString();
  if (path.IsEmpty()) {
    const TFileLocation location = ResolveLocation(name, false);
    if (location.kind != TFileLocation::kDiskFile) return TString();
    path = location.path;
  }
  const int descriptor = open(ToSystemPath(path).CStr(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT || errno == ENOTDIR ? TString() : TString(std::strerror(errno));
  struct stat status {};
  const bool folder = fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
  close(descriptor);
  return folder ? TString(std::strerror(EISDIR)) : TString();
}

}  // namespace TS50
