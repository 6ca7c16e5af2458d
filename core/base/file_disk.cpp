/*
 * Reads and writes regular files through a stdio stream, and holds the path helpers used before a
 * file is opened. Open gets a descriptor first and wraps it in a stream; the other methods work on
 * that stream and return early while it is null. Read records its last byte for Unget, and Seek,
 * Write and Unget itself reset that record to -1.
 */
#include "core/base/file_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/os/regular_file.h"

namespace TS50 {
namespace {

const char* StdioMode(TFileMode mode) {
  switch (mode) {
    case kFileWrite: return "wb";
    case kFileAppend: return "ab";
    case kFileReadWrite: return "rb+";
    default: return "rb";
  }
}

// The open(2) flags of the stdio mode.
int OpenFlags(TFileMode mode) {
  // Creating and truncating must happen here, because fdopen does neither. kFileReadWrite has no
  // O_CREAT, so it fails on a missing file.
  switch (mode) {
    case kFileWrite: return O_WRONLY | O_CREAT | O_TRUNC;
    case kFileAppend: return O_WRONLY | O_CREAT | O_APPEND;
    case kFileReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

// What fopen gives a file it makes, less the umask.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

TString ToSystemPath(const TString& path) {
  TString systemPath = path;
  return systemPath.Replace("\\", "/", kAll);
}

bool CanAccessFile(const TString& path, int mode) {
  const TString systemPath = ToSystemPath(path);
  struct stat status;
  if (path.IsEmpty() || stat(systemPath.CStr(), &status) != 0) return false;
  if (mode == kAccessReadWrite) {
    return S_ISDIR(status.st_mode) || access(systemPath.CStr(), R_OK | W_OK) == 0;
  }
  return access(systemPath.CStr(), R_OK) == 0;
}

bool CanAccessFile(const char* path, int mode) { return CanAccessFile(TString(path), mode); }

TDiskFileData::~TDiskFileData() {
  if (stream_) fclose(stream_);
}

bool TDiskFileData::Open(const TString& path, TFileMode mode) {
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  lastByte_ = -1;
  if (path.IsEmpty()) return false;
  // A named pipe or a device would hold the caller up, or never end: only regular files open.
  const int descriptor = OpenRegularFile(ToSystemPath(path).CStr(), OpenFlags(mode), kNewFileMode, nullptr);
  if (descriptor < 0) return false;
  stream_ = fdopen(descriptor, StdioMode(mode));
  // Until fdopen succeeds the descriptor is ours to close; afterwards fclose closes it along with
  // the stream.
  if (!stream_) close(descriptor);
  return stream_ != nullptr;
}

void TDiskFileData::Unget() {
  if (!stream_ || lastByte_ < 0) return;
  ungetc(lastByte_, stream_);
  lastByte_ = -1;
}

void TDiskFileData::Seek(long offset, TSeekOrigin origin) {
  if (!stream_) return;
  // The byte read last no longer lies just before the position.
  lastByte_ = -1;
  // The origins need translating, since kSeekStart is 1, the usual value of SEEK_CUR.
  const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  fseek(stream_, offset, whence);
}

long TDiskFileData::GetSize() {
  if (!stream_) return 0;
  const long position = ftell(stream_);
  // Seeking flushes buffered writes, so the size counts them; the old position is restored below.
  fseek(stream_, 0, SEEK_END);
  const long size = ftell(stream_);
  fseek(stream_, position, SEEK_SET);
  return size;
}

long TDiskFileData::Tell() { return stream_ ? ftell(stream_) : -1; }

unsigned TDiskFileData::Read(void* buffer, unsigned count) {
  if (!stream_ || count == 0) return 0;
  const size_t read = fread(buffer, 1, count, stream_);
  // A read that gets nothing keeps the earlier byte, so Unget can still step back after the end
  // was hit.
  if (read > 0) lastByte_ = static_cast<const unsigned char*>(buffer)[read - 1];
  return static_cast<unsigned>(read);
}

unsigned TDiskFileData::Write(const void* buffer, unsigned count) {
  if (!stream_ || count == 0) return 0;
  lastByte_ = -1;
  return static_cast<unsigned>(fwrite(buffer, 1, count, stream_));
}

bool TDiskFileData::IsEOF() { return !stream_ || feof(stream_); }

}  // namespace TS50
