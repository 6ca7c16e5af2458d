#pragma once

#include <memory>

#include "core/base/file_data.h"
#include "core/base/string.h"

namespace TS50 {

class TFileMapData;

// Bytes in memory read from a position: the common part of archive entries,
// registered memory blocks and buffers. Writing is refused unless a back end
// says otherwise.
class TInMemoryFileData : public TFileData {
 public:
  // At position 0 it stays there.
  void Unget() override;
  // A target before the start or past the end becomes the end.
  void Seek(long offset, TSeekOrigin origin) override;
  long GetSize() override { return length_; }
  long Tell() override { return position_; }
  unsigned Read(void* buffer, unsigned count) override;
  unsigned Write(const void*, unsigned) override { return 0; }
  bool IsEOF() override { return endOfFile_; }

 protected:
  void View(const unsigned char* data, unsigned length);

  const unsigned char* data_ = nullptr;
  unsigned length_ = 0;
  unsigned position_ = 0;
  // Set by a read that asked for more than remained; cleared by a seek that
  // stayed inside and by Unget.
  bool endOfFile_ = false;
};

// A block of memory registered with the file layer.
class TMemoryFile final : public TInMemoryFileData {
 public:
  // Reading only: a writing mode fails.
  bool Open(const void* data, unsigned length, TFileMode mode);
  // At the end exactly when the position reaches the length.
  bool IsEOF() override { return position_ >= length_; }
};

// One entry of a mounted archive, read straight from its mapping.
class TFlatFileMap final : public TInMemoryFileData {
 public:
  // Opens the entry at `offset`, `length` of the archive in `slot`. A slot the
  // table lacks fails silently; an unmapped archive, or an entry outside it,
  // fails with a log line naming `location`.
  bool Open(int slot, long offset, long length, const TString& location);

 private:
  // Keeps the archive mapped while the entry is open.
  std::shared_ptr<const TFileMapData> mapping_;
};

}  // namespace TS50
