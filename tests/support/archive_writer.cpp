/*
 * Lays out a packed archive in memory from records gathered beforehand. The adding methods only
 * append to a list; Build then measures the directory, which fixes where data begins, and writes
 * header, directory and data in one pass. Build changes no state, so it can be called again after
 * more records are added.
 */
#include "tests/support/archive_writer.h"

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// Lowest byte first: 258 becomes 02 01 00 00. Going through unsigned lets negative values through
// as their bit pattern, so -1 becomes four FF bytes.
void AppendInt32(std::string& out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Longer names cannot be stored behind the one-byte length; cut them as a packer would have to.
std::string StoredName(const std::string& name) { return name.substr(0, 255); }

}  // namespace

void TArchiveWriter::Add(const std::string& name, const std::string& data) {
  records_.push_back({name, data});
}

void TArchiveWriter::AddRaw(const std::string& name, int32_t offset, int32_t length) {
  records_.push_back({name, std::string(), true, offset, length});
}

void TArchiveWriter::OverrideEntryCount(int32_t count) {
  overrideCount_ = true;
  entryCount_ = count;
}

std::string TArchiveWriter::Build() const {
  size_t directorySize = 0;
  for (const TRecord& record : records_) directorySize += 1 + StoredName(record.name).size() + 8;
  // The header takes 8 bytes, magic and count. One entry named "a.txt" needs 1 + 5 + 8 = 14
  // directory bytes, so its data starts at 22.
  const size_t dataOffset = 8 + directorySize;

  std::string image = "QMPK";
  AppendInt32(image, overrideCount_ ? entryCount_ : static_cast<int32_t>(records_.size()));
  std::string data;
  for (const TRecord& record : records_) {
    const std::string name = StoredName(record.name);
    image.push_back(static_cast<char>(name.size()));
    image += name;
    if (record.raw) {
      AppendInt32(image, record.offset);
      AppendInt32(image, record.length);
    } else {
      // The data gathered so far gives this entry's offset, so its own bytes are appended only
      // afterwards.
      AppendInt32(image, static_cast<int32_t>(dataOffset + data.size()));
      AppendInt32(image, static_cast<int32_t>(record.data.size()));
      data += record.data;
    }
  }
  return image + data;
}

bool TArchiveWriter::WriteTo(const std::string& path) const { return WriteTestFile(path, Build()); }

}  // namespace TS50
