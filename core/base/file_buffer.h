#pragma once

#include <memory>

#include "core/base/file_memory.h"

namespace TS50 {

// A growable in-memory buffer, readable and writable ("buffer:"). Its contents
// live as long as the handle. It starts at the end of file.
class TStringFileData final : public TInMemoryFileData {
 public:
  TStringFileData() { endOfFile_ = true; }

  // Writes at the position. When the bytes do not fit, the capacity doubles,
  // and grows by twice the count on top when doubling is not enough. Returns 0
  // when the buffer would outgrow 4 GiB.
  unsigned Write(const void* buffer, unsigned count) override;
  // Null before the first write.
  const void* GetData() override { return bytes_.get(); }

  unsigned GetCapacity() const { return capacity_; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  unsigned capacity_ = 0;
};

}  // namespace TS50
