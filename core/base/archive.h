#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

// One directory record of a packed archive ("QMPK"): the name as stored and
// where its bytes lie, counted from the first byte of the archive.
struct TArchiveEntry {
  TString name;
  long offset = 0;
  long length = 0;
};

enum class TArchiveDirectory {
  kNotAnArchive,  // the image does not begin with the magic: there is nothing to say
  kRead,
  kBroken,        // named in the log; no entry of it is read
};

// Reads the directory of an archive image, appending its records to `entries`. A directory that cannot
// be trusted (no entry count, a negative one, records without a name or reaching outside the image, a
// directory cut short by the end) gives no entries: the archive (`archiveName`) is named in one log line
// with the first fault and the number of bad entries.
TArchiveDirectory ReadArchiveDirectory(const unsigned char* image, size_t size, const TString& archiveName,
                                       std::vector<TArchiveEntry>& entries);

// A read-only mapping of a whole file.
class TFileMapData {
 public:
  TFileMapData() = default;
  ~TFileMapData();
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;

  // Maps the file; a leading "::" is dropped. Closes whatever was open first.
  bool Open(const TString& path);
  void Close();
  const unsigned char* GetData() const { return view_; }
  size_t GetSize() const { return size_; }

 private:
  const unsigned char* view_ = nullptr;
  size_t size_ = 0;
};

// An archive of the flat-file table: its path as mounted and its mapping,
// shared by the copies of the handler and by every open entry reader, so that
// a mapping is released only when nothing reads from it any more.
class TFileMapHandler {
 public:
  bool Open(const TString& path);
  void Close() { mapping_.reset(); }
  const TString& GetPath() const { return path_; }
  const unsigned char* GetData() const { return mapping_ ? mapping_->GetData() : nullptr; }
  std::shared_ptr<const TFileMapData> GetMapping() const { return mapping_; }

 private:
  std::shared_ptr<const TFileMapData> mapping_;
  TString path_;
};

// Mounts one archive (a real path, as given) into the flat-file table and
// fills `entries` with its directory. Returns its slot, or -1 when the file
// cannot be opened or lacks the magic (silently: such a file is no archive),
// cannot be mapped or has a broken directory (logged). The same path mounted
// again gets its old slot back.
int MountFlatFile(const TString& path, std::vector<TArchiveEntry>& entries);

// The mapping of a slot, null when that archive is not mapped. False when the
// table has no such slot.
bool GetFlatFileMapping(int slot, std::shared_ptr<const TFileMapData>& mapping);

// Forgets every slot (tests); entry readers still open keep their mapping.
void ResetFlatFileTable();

}  // namespace TS50
