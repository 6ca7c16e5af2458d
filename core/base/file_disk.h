#pragma once

#include <cstdio>

#include "core/base/file_data.h"
#include "core/base/string.h"

namespace TS50 {

// The form of a path the system takes: backslashes become '/'.
TString ToSystemPath(const TString& path);

// Access modes of CanAccessFile.
constexpr int kAccessRead = 4;
constexpr int kAccessReadWrite = 6;

// Whether the path exists and can be read (kAccessRead), or, for
// kAccessReadWrite, is a folder or a file that can be read and written.
bool CanAccessFile(const TString& path, int mode);
bool CanAccessFile(const char* path, int mode);

// A file on disk through a stdio stream.
class TDiskFileData final : public TFileData {
 public:
  ~TDiskFileData() override;

  // Opens a real path with the stdio mode of `mode` ("rb" for values outside
  // kFileWrite..kFileReadWrite). Only a regular file opens: a folder, named
  // pipe, device or socket is refused without waiting.
  bool Open(const TString& path, TFileMode mode);

  // Pushes the last byte read back once; without one (none read, or a seek or
  // write since) it does nothing.
  void Unget() override;
  void Seek(long offset, TSeekOrigin origin) override;
  long GetSize() override;
  long Tell() override;
  unsigned Read(void* buffer, unsigned count) override;
  unsigned Write(const void* buffer, unsigned count) override;
  bool IsEOF() override;

 private:
  FILE* stream_ = nullptr;
  int lastByte_ = -1;
};

}  // namespace TS50
