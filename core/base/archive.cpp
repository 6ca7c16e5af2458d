#include "core/base/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/base/file_disk.h"
#include "core/base/log.h"
#include "core/base/mutex.h"
#include "core/base/printable_text.h"

namespace TS50 {
namespace {

constexpr char kMagic[4] = {'Q', 'M', 'P', 'K'};
constexpr size_t kHeaderSize = 8;

int32_t ReadInt32(const unsigned char* bytes) {
  const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(bits);
}

// The system's form of an archive path; a real-path name loses its "::".
TString ArchiveSystemPath(const TString& path) {
  return ToSystemPath(path.Find("::", kAnchored) == 0 ? path.Substring(2) : path);
}

// Non-blocking, so that a named pipe whose name looks like an archive's cannot
// hold up start-up.
int OpenArchiveFile(const TString& path) {
  return open(ArchiveSystemPath(path).CStr(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Whether the file begins with the magic. Anything but a plain file, and a file with a magic of another
// kind, is no archive and is passed over without a word; a plain file too short to hold the magic is an
// archive cut short, which is named in the log.
bool HasMagic(const TString& path) {
  const int fd = OpenArchiveFile(path);
  if (fd < 0) return false;
  struct stat status;
  char magic[sizeof(kMagic)];
  ssize_t got = -1;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = read(fd, magic, sizeof(magic));
  close(fd);
  if (got < 0) return false;
  if (got < static_cast<ssize_t>(sizeof(magic))) {
    DebugLog(TString::Format("Flat file %s is %d bytes long, too short for an archive; not read", PrintableText(path),
                             int(got)));
    return false;
  }
  return memcmp(magic, kMagic, sizeof(magic)) == 0;
}

TMutex& FlatFileLock() {
  static TMutex lock;
  return lock;
}

std::vector<TFileMapHandler>& FlatFileTable() {
  static std::vector<TFileMapHandler> table;
  return table;
}

}  // namespace

TArchiveDirectory ReadArchiveDirectory(const unsigned char* image, size_t size, const TString& archiveName,
                                       std::vector<TArchiveEntry>& entries) {
  if (size < sizeof(kMagic) || memcmp(image, kMagic, sizeof(kMagic)) != 0) return TArchiveDirectory::kNotAnArchive;
  const TString archive = PrintableText(archiveName);
  if (size < kHeaderSize) {
    DebugLog(TString::Format("Flat file %s: no entry count, no entries read", archive));
    return TArchiveDirectory::kBroken;
  }
  const int32_t count = ReadInt32(image + 4);
  if (count < 0) {
    DebugLog(TString::Format("Flat file %s: entry count %d is negative, no entries read", archive, count));
    return TArchiveDirectory::kBroken;
  }
  std::vector<TArchiveEntry> read;
  // A garbage directory (a count of two thousand million, say) has a fault in nearly every record: the
  // first one and how many there are say enough.
  TString firstFault;
  long badEntries = 0;
  size_t at = kHeaderSize;
  for (int32_t index = 0; index < count; ++index) {
    const size_t nameLength = at < size ? image[at] : 0;
    if (at + 1 + nameLength + 8 > size) {
      if (badEntries == 0) firstFault = TString::Format("the directory is cut short at entry %d", index);
      badEntries += count - index;
      break;
    }
    // A NUL inside the stored name ends it.
    TString name(reinterpret_cast<const char*>(image + at + 1), static_cast<int>(nameLength));
    at += 1 + nameLength;
    const long offset = ReadInt32(image + at);
    const long length = ReadInt32(image + at + 4);
    at += 8;
    if (name.IsEmpty()) {
      if (badEntries++ == 0) firstFault = TString::Format("entry %d has no name", index);
    } else if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > size) {
      if (badEntries++ == 0) {
        firstFault = TString::Format("entry %d, %s (%ld bytes at %ld), lies outside the file", index,
                                     PrintableText(name), length, offset);
      }
    } else {
      read.push_back({name, offset, length});
    }
  }
  if (badEntries > 0) {
    DebugLog(TString::Format("Flat file %s: %ld of its %d entries are bad, the first: %s; the archive is not read",
                             archive, badEntries, count, firstFault));
    return TArchiveDirectory::kBroken;
  }
  entries.insert(entries.end(), read.begin(), read.end());
  return TArchiveDirectory::kRead;
}

TFileMapData::~TFileMapData() { Close(); }

bool TFileMapData::Open(const TString& path) {
  Close();
  const int fd = OpenArchiveFile(path);
  if (fd < 0) return false;
  struct stat status;
  void* view = MAP_FAILED;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // The mapping keeps the file's pages; the descriptor is not needed any more.
  close(fd);
  if (view == MAP_FAILED) return false;
  view_ = static_cast<const unsigned char*>(view);
  size_ = static_cast<size_t>(status.st_size);
  return true;
}

void TFileMapData::Close() {
  if (view_) munmap(const_cast<unsigned char*>(view_), size_);
  view_ = nullptr;
  size_ = 0;
}

bool TFileMapHandler::Open(const TString& path) {
  path_ = path;
  auto mapping = std::make_shared<TFileMapData>();
  if (mapping->Open(path)) {
    mapping_ = std::move(mapping);
  } else {
    mapping_.reset();
  }
  return mapping_ != nullptr;
}

int MountFlatFile(const TString& path, std::vector<TArchiveEntry>& entries) {
  TMutexLock lock(FlatFileLock());
  std::vector<TFileMapHandler>& table = FlatFileTable();
  int slot = static_cast<int>(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].GetPath() == path) {
      slot = static_cast<int>(i);
      // The file at this path is read anew; the old contents are not served any more.
      table[i].Close();
      break;
    }
  }
  if (!HasMagic(path)) return -1;

  TFileMapHandler handler;
  if (!handler.Open(path)) {
    DebugLog(TString::Format("Failed to open flat file %s", PrintableText(path)));
    return -1;
  }
  const std::shared_ptr<const TFileMapData> mapping = handler.GetMapping();
  // The file may have changed since its magic was read.
  if (ReadArchiveDirectory(mapping->GetData(), mapping->GetSize(), path, entries) != TArchiveDirectory::kRead) {
    return -1;
  }
  if (slot == static_cast<int>(table.size())) {
    table.push_back(handler);
  } else {
    table[slot] = handler;
  }
  return slot;
}

bool GetFlatFileMapping(int slot, std::shared_ptr<const TFileMapData>& mapping) {
  TMutexLock lock(FlatFileLock());
  const std::vector<TFileMapHandler>& table = FlatFileTable();
  if (slot < 0 || slot >= static_cast<int>(table.size())) return false;
  mapping = table[slot].GetMapping();
  return true;
}

void ResetFlatFileTable() {
  TMutexLock lock(FlatFileLock());
  FlatFileTable().clear();
}

}  // namespace TS50
