#pragma once

#include "core/base/file_data.h"
#include "core/base/file_index.h"
#include "core/base/string.h"

namespace TS50 {

// A handle on a file named by a virtual name (see file_index.h): a disk file,
// an archive entry, a registered memory block, or a new growable buffer for
// the name "buffer:" (exactly so). Operations behave the same whatever stands
// behind; on a closed handle they give the value in brackets. A handle belongs
// to one thread at a time.
class TFile {
 public:
  TFile();
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Closes what is open, then opens the name. Reading modes apply the checks
  // of reads (exclusions, existence); writing modes create missing folders.
  // Memory blocks open for reading only; archive entries in any mode, but
  // writes to them write nothing.
  bool Open(const TString& name, TFileMode mode);
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  bool IsEOF() const;                                 // [true]
  long GetSize() const;                               // [0]
  long Tell() const;                                  // [-1]
  unsigned Read(void* buffer, unsigned count);        // [0]
  unsigned Write(const void* buffer, unsigned count);  // [0]
  void Seek(long offset, TSeekOrigin origin);
  // Steps back over the last byte read.
  void Unget();
  // The contents of a "buffer:" handle (null before its first write); null for the others.
  const void* GetData() const;

 private:
  TFileData* data_ = nullptr;
};

// Stream-style functions over a TFile pointer.
// A new open handle, or null when the open fails.
TFile* FileOpen(const TString& name, TFileMode mode);
TFile* FileOpen(const char* name, TFileMode mode);
// Closes and deletes; null is accepted.
void FileClose(TFile* file);
void FileSeek(TFile* file, long offset, TSeekOrigin origin);
long FileTell(TFile* file);
unsigned FileRead(TFile* file, void* buffer, unsigned count);
unsigned FileWrite(TFile* file, const void* buffer, unsigned count);
int FileEof(TFile* file);
// The next byte (0-255), or -1 at the end of the file or when nothing could be read.
int FileGetc(TFile* file);
// Makes the byte read last available again.
void FileUngetc(TFile* file);
// True when the handle holds nothing.
bool FileError(TFile* file);
// Whether a read of the name would find a file.
bool FileExists(const TString& name);
bool FileExists(const char* name);

}  // namespace TS50
