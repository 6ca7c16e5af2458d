#pragma once

#include <cstdint>

namespace TS50 {

// A full disk for the SQLite files a test opens while it lives: it becomes SQLite's default file
// layer, which passes everything to the real one but answers every write and every growth of a file
// as a disk with no room left does (SQLITE_FULL, as the real layer gives for ENOSPC). Reading, and
// opening files that exist, work as before. One at a time (of it and TDiskRoom); main thread.
class TFullDisk {
 public:
  TFullDisk();
  ~TFullDisk();
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;

  // Writes refused so far.
  int RefusedWrites() const;
};

// A disk with a chosen room left, for the SQLite files opened while it lives (SQLite's default file layer
// then, as with TFullDisk), as a real nearly full disk behaves: a write within a file's size always takes
// (its blocks are there), a write that makes a file grow takes only while the growth fits the room left,
// and is refused whole (SQLITE_FULL) when it does not; a file truncated or deleted (a rollback journal at
// the end of a transaction) gives its bytes back. The room may be changed at any time, for the files
// already open too: the disk fills at a chosen step. Unlimited until it is set. One at a time; main
// thread.
class TDiskRoom {
 public:
  static constexpr int64_t kUnlimited = -1;

  TDiskRoom();
  ~TDiskRoom();
  TDiskRoom(const TDiskRoom&) = delete;
  TDiskRoom& operator=(const TDiskRoom&) = delete;

  void SetRoom(int64_t bytes);
  // The room left now; kUnlimited when unlimited.
  int64_t Room() const;
  // Writes refused so far.
  int RefusedWrites() const;
};

}  // namespace TS50
