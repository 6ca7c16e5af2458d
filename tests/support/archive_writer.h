#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TS50 {

// Builds packed archives ("QMPK") for test fixtures: a magic, an entry count,
// the directory, then the entries' data back to back. Directory records can
// also be given raw offsets and lengths, so broken archives are made the same way.
class TArchiveWriter {
 public:
  // An entry whose data is stored in the archive.
  void Add(const std::string& name, const std::string& data);
  // A directory record pointing wherever asked; no data is stored for it.
  void AddRaw(const std::string& name, int32_t offset, int32_t length);
  // Writes this count in the header instead of the number of records.
  void OverrideEntryCount(int32_t count);

  // The archive image. Data offsets of Add entries are assigned here.
  std::string Build() const;
  // Writes Build() to a file, creating its folders; false when it cannot.
  bool WriteTo(const std::string& path) const;

 private:
  struct TRecord {
    std::string name;
    std::string data;
    bool raw = false;
    int32_t offset = 0;
    int32_t length = 0;
  };
  std::vector<TRecord> records_;
  bool overrideCount_ = false;
  int32_t entryCount_ = 0;
};

}  // namespace TS50
