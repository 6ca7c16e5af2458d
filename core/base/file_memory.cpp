/*
 * Serves reads from bytes already in memory: a registered block, an archive entry or the growable
 * buffer. An Open or a write sets the view, and the shared Seek, Read and Unget move a position
 * within it.
 */
#include "core/base/file_memory.h"

#include <cstring>

#include "core/base/archive.h"
#include "core/base/log.h"

namespace TS50 {

void TInMemoryFileData::View(const unsigned char* data, unsigned length) {
  data_ = data;
  length_ = length;
}

void TInMemoryFileData::Unget() {
  if (position_ > 0) --position_;
  endOfFile_ = false;
}

void TInMemoryFileData::Seek(long offset, TSeekOrigin origin) {
  const long long base = origin == kSeekCurrent ? position_ : origin == kSeekEnd ? length_ : 0;
  const long long target = base + offset;
  // Outside the view the position goes to the end and the end-of-file state stays as it was: with
  // 10 bytes, target 12 gives position 10.
  if (target < 0 || target > length_) {
    position_ = length_;
  } else {
    position_ = static_cast<unsigned>(target);
    endOfFile_ = false;
  }
}

unsigned TInMemoryFileData::Read(void* buffer, unsigned count) {
  const unsigned remaining = position_ < length_ ? length_ - position_ : 0;
  // Reading exactly what remains does not raise the end-of-file state; with 4 bytes left, asking
  // for 5 does, and returns 4.
  if (count > remaining) {
    endOfFile_ = true;
    count = remaining;
  }
  if (count > 0) memcpy(buffer, data_ + position_, count);
  position_ += count;
  return count;
}

bool TMemoryFile::Open(const void* data, unsigned length, TFileMode mode) {
  if (mode >= kFileWrite || !data) return false;
  View(static_cast<const unsigned char*>(data), length);
  return true;
}

bool TFlatFileMap::Open(int slot, long offset, long length, const TString& location) {
  std::shared_ptr<const TFileMapData> mapping;
  if (!GetFlatFileMapping(slot, mapping)) return false;
  // A slot mounted again may hold a smaller archive than the one the entry came from.
  if (!mapping || offset < 0 || length < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(length) > mapping->GetSize()) {
    DebugLog(TString::Format("error reading %s from flat file", location));
    return false;
  }
  // Holding a share keeps the archive's mapping alive while this entry's view points into it.
  mapping_ = std::move(mapping);
  View(mapping_->GetData() + offset, static_cast<unsigned>(length));
  return true;
}

}  // namespace TS50
