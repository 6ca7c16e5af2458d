#pragma once

namespace TS50 {

// How a file is opened; passed around as an int. Values below kFileWrite read
// (and get the existence checks), values above kFileRead write (and get their
// folders created).
enum TFileMode {
  kFileRead = 0,       // "rb"
  kFileWrite = 1,      // "wb"
  kFileAppend = 2,     // "ab"
  kFileReadWrite = 3,  // "rb+"
};

// Seek origins. Not the stdio numbering.
enum TSeekOrigin {
  kSeekCurrent = 0,
  kSeekStart = 1,
  kSeekEnd = 2,
};

// What stands behind an open TFile: a disk file, an archive entry, a
// registered memory block or a growable buffer.
class TFileData {
 public:
  virtual ~TFileData() = default;
  // Steps back one byte and clears the end-of-file state.
  virtual void Unget() = 0;
  virtual void Seek(long offset, TSeekOrigin origin) = 0;
  virtual long GetSize() = 0;
  virtual long Tell() = 0;
  virtual unsigned Read(void* buffer, unsigned count) = 0;
  virtual unsigned Write(const void* buffer, unsigned count) = 0;
  virtual bool IsEOF() = 0;
  // The contents in memory, for the back ends that keep them there.
  virtual const void* GetData() { return nullptr; }
};

}  // namespace TS50
