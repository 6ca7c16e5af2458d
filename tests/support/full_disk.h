#pragma once

namespace TS50 {

// A full disk for the SQLite files a test opens while it lives: it becomes SQLite's default file
// layer, which passes everything to the real one but answers every write and every growth of a file
// as a disk with no room left does (SQLITE_FULL, as the real layer gives for ENOSPC). Reading, and
// opening files that exist, work as before. One at a time; main thread.
class TFullDisk {
 public:
  TFullDisk();
  ~TFullDisk();
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;

  // Writes refused so far.
  int RefusedWrites() const;
};

}  // namespace TS50
