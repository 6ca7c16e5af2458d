/*
 * Reads a file in one piece through TFile and, when the open fails, asks the system why.
 * ReadWholeFile goes from open to size check to read, and a failure at any step leaves bytes
 * empty. DescribeUnreadableFile runs only after a failed open, trying the disk file behind the
 * name once more to get a reason.
 */
#include "core/base/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/file.h"
#include "core/base/file_disk.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "sys/os/regular_file.h"

namespace TS50 {

bool ReadWholeFile(const TString& name, std::string* bytes, size_t maxBytes, TString* unreadable) {
  bytes->clear();
  if (unreadable != nullptr) *unreadable = TString();
  TFile file;
  if (!file.Open(name, kFileRead)) {
    // A missing file is the caller's to mention; one that is there is refused for a reason.
    const TString problem = DescribeUnreadableFile(name);
    if (unreadable != nullptr) {
      *unreadable = problem;
    } else if (problem.NotEmpty()) {
      DebugLog(TString::Format("File %s cannot be read (%s)", name, problem));
    }
    return false;
  }
  const long size = file.GetSize();
  // The sign is tested before the cast, since size_t(-1) is the largest size_t and would pass an
  // equally large maxBytes.
  if (size < 0 || size_t(size) > maxBytes) {
    if (unreadable != nullptr) {
      *unreadable = TString::Format("too large: %d bytes", int64_t(size));
    } else {
      DebugLog(TString::Format("ReadWholeFile: %s is too large (%d bytes)", name, int64_t(size)));
    }
    return false;
  }
  bytes->resize(size_t(size));
  // Cleared so that a nonzero value after a short read does not come from an earlier call. An
  // empty file skips the read and succeeds.
  errno = 0;
  if (size > 0 && file.Read(bytes->data(), unsigned(size)) != unsigned(size)) {
    // Saved before any string is built, as that may change errno.
    const int error = errno;
    if (unreadable != nullptr) {
      *unreadable = error != 0 ? TString(std::strerror(error)) : TString("it ends before its size");
    } else {
      DebugLog(TString::Format("ReadWholeFile: %s could not be read completely", name));
    }
    bytes->clear();
    return false;
  }
  return true;
}

TString DescribeUnreadableFile(const TString& name) {
  // A "::" name is its path as written; the index resolves it only when the file can be read.
  TString path = name.StartsWith("::") ? name.Substring(2) : TString();
  // Also taken for a bare "::", whose remainder is empty.
  if (path.IsEmpty()) {
    const TFileLocation location = ResolveLocation(name, false);
    if (location.kind != TFileLocation::kDiskFile) return TString();
    path = location.path;
  }
  std::string refusal;
  const int descriptor = OpenRegularFile(ToSystemPath(path).CStr(), O_RDONLY, 0, &refusal);
  if (descriptor >= 0) {
    close(descriptor);
    return TString();
  }
  return errno == ENOENT || errno == ENOTDIR ? TString() : TString(refusal.c_str());
}

}  // namespace TS50
