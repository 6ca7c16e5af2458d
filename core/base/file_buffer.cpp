/*
 * Gives the growable buffer its write, which reallocates when needed and then renews the inherited
 * view, so that the base class reads and seeks over the new bytes.
 */
#include "core/base/file_buffer.h"

#include <cstdint>
#include <cstring>

namespace TS50 {

unsigned TStringFileData::Write(const void* buffer, unsigned count) {
  if (count == 0) return 0;
  const uint64_t end = uint64_t(position_) + count;
  if (end > capacity_) {
    uint64_t capacity = uint64_t(capacity_) * 2;
    // From capacity 20 with 10 bytes held, writing 100 more needs 110; doubling gives 40, so it
    // becomes 40 + 200 = 240.
    if (capacity < end) capacity += uint64_t(count) * 2;
    if (capacity > UINT32_MAX) return 0;
    auto bytes = std::make_unique<unsigned char[]>(capacity);
    if (length_ > 0) memcpy(bytes.get(), bytes_.get(), length_);
    bytes_ = std::move(bytes);
    capacity_ = static_cast<unsigned>(capacity);
  }
  memcpy(bytes_.get() + position_, buffer, count);
  position_ = static_cast<unsigned>(end);
  View(bytes_.get(), position_ > length_ ? position_ : length_);
  return count;
}

}  // namespace TS50
