/*
 * Turns a virtual name into an open handle and passes each operation on to whatever stands behind
 * it. Open resolves the name through the index, OpenLocation builds the matching back end, and
 * TFile owns that object until Close. The stream-style functions that take a handle wrap the same
 * methods and also accept a null pointer. A null data_ marks a closed handle, so the methods test
 * it before forwarding.
 */
#include "core/base/file.h"

#include "core/base/file_buffer.h"
#include "core/base/file_disk.h"
#include "core/base/file_memory.h"
#include "sys/os/data_folders.h"

namespace TS50 {
namespace {

// Failures are left for the open to report.
void CreateParentFolders(const TString& path) {
  const TString systemPath = ToSystemPath(path);
  const int slash = systemPath.Find('/', kReverse);
  // A slash at index 0, or none at all, leaves no folder to make; "saves/game1.dat" has its slash
  // at 5 and asks for "saves".
  if (slash > 0) CreateFolderPath(systemPath.Substring(0, slash).CStr());
}

// The back end a resolved location opens with, or null when it does not open.
TFileData* OpenLocation(const TFileLocation& location, TFileMode mode) {
  switch (location.kind) {
    case TFileLocation::kArchiveEntry: {
      auto* entry = new TFlatFileMap();
      if (entry->Open(location.slot, location.offset, location.length, location.ToText())) return entry;
      delete entry;
      return nullptr;
    }
    case TFileLocation::kMemoryBlock: {
      auto* block = new TMemoryFile();
      if (block->Open(location.block, location.blockSize, mode)) return block;
      delete block;
      return nullptr;
    }
    case TFileLocation::kDiskFile: {
      if (mode > kFileRead) CreateParentFolders(location.path);
      auto* disk = new TDiskFileData();
      if (disk->Open(location.path, mode)) return disk;
      delete disk;
      return nullptr;
    }
    case TFileLocation::kNowhere:
      break;
  }
  return nullptr;
}

}  // namespace

// Locks first built here are complete before a static TFile is, so they are destroyed after it.
TFile::TFile() { EnsureFileLocks(); }

TFile::~TFile() { Close(); }

bool TFile::Open(const TString& name, TFileMode mode) {
  // Runs first, so a failed open leaves the handle closed rather than on the earlier file.
  Close();
  if (name == "buffer:") {
    data_ = new TStringFileData();
    return true;
  }
  // Only kFileRead resolves strictly. A file about to be created does not exist yet, and the
  // existence check would turn its data-folder name away.
  const TFileLocation location = ResolveLocation(name, mode < kFileWrite);
  data_ = OpenLocation(location, mode);
  // A name written to is remembered only once its file exists.
  if (data_ && mode > kFileRead) RememberLocation(location);
  return data_ != nullptr;
}

void TFile::Close() {
  delete data_;
  data_ = nullptr;
}

bool TFile::IsEOF() const { return data_ ? data_->IsEOF() : true; }
long TFile::GetSize() const { return data_ ? data_->GetSize() : 0; }
long TFile::Tell() const { return data_ ? data_->Tell() : -1; }
unsigned TFile::Read(void* buffer, unsigned count) { return data_ ? data_->Read(buffer, count) : 0; }
unsigned TFile::Write(const void* buffer, unsigned count) { return data_ ? data_->Write(buffer, count) : 0; }
const void* TFile::GetData() const { return data_ ? data_->GetData() : nullptr; }

void TFile::Seek(long offset, TSeekOrigin origin) {
  if (data_) data_->Seek(offset, origin);
}

void TFile::Unget() {
  if (data_) data_->Unget();
}

TFile* FileOpen(const TString& name, TFileMode mode) {
  auto* file = new TFile();
  if (file->Open(name, mode)) return file;
  delete file;
  return nullptr;
}

TFile* FileOpen(const char* name, TFileMode mode) { return FileOpen(TString(name), mode); }

void FileClose(TFile* file) { delete file; }

void FileSeek(TFile* file, long offset, TSeekOrigin origin) {
  if (file) file->Seek(offset, origin);
}

long FileTell(TFile* file) { return file ? file->Tell() : -1; }

unsigned FileRead(TFile* file, void* buffer, unsigned count) { return file ? file->Read(buffer, count) : 0; }

unsigned FileWrite(TFile* file, const void* buffer, unsigned count) {
  return file ? file->Write(buffer, count) : 0;
}

int FileEof(TFile* file) { return !file || file->IsEOF() ? 1 : 0; }

int FileGetc(TFile* file) {
  unsigned char byte = 0;
  // The end-of-file state rises only when a read comes up short, so the read's count is tested
  // too: on a one-byte file the second call passes FileEof, reads 0 bytes and returns -1.
  if (FileEof(file) || FileRead(file, &byte, 1) != 1) return -1;
  return byte;
}

void FileUngetc(TFile* file) {
  if (file) file->Unget();
}

bool FileError(TFile* file) { return !file || !file->IsOpen(); }

// Opens nothing, but a data-folder name found on disk enters the index.
bool FileExists(const TString& name) { return !ResolveLocation(name, true).IsNowhere(); }

bool FileExists(const char* name) { return FileExists(TString(name)); }

}  // namespace TS50
