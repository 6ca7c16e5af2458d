#include "tests/support/full_disk.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

namespace TS50 {

namespace {

constexpr char kName[] = "full-disk";

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gFull;
int gRefused = 0;
// TFullDisk: every write is refused. TDiskRoom: growth beyond gRoom is.
bool gRefuseEvery = true;
int64_t gRoom = TDiskRoom::kUnlimited;

// A file of the full disk: the real layer's file follows this header in the same allocation.
struct TFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<TFile*>(file)->real; }

int Refuse() {
  ++gRefused;
  return SQLITE_FULL;
}

sqlite3_int64 SizeOf(sqlite3_file* file) {
  sqlite3_int64 size = 0;
  return Real(file)->pMethods->xFileSize(Real(file), &size) == SQLITE_OK ? size : 0;
}

// Gives bytes back to a limited room.
void GiveBack(sqlite3_int64 bytes) {
  if (!gRefuseEvery && gRoom != TDiskRoom::kUnlimited && bytes > 0) gRoom += bytes;
}

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (gRefuseEvery) return Refuse();
  if (gRoom != TDiskRoom::kUnlimited) {
    const sqlite3_int64 growth = offset + amount - SizeOf(file);
    if (growth > gRoom) return Refuse();
    if (growth > 0) gRoom -= growth;
  }
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  const sqlite3_int64 before = SizeOf(file);
  const int result = Real(file)->pMethods->xTruncate(Real(file), size);
  if (result == SQLITE_OK) GiveBack(before - size);
  return result;
}
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* argument) {
  // Growing a file ahead of its writes needs room too.
  if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
  return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }

// No shared memory (version 1): rollback journals only.
const sqlite3_io_methods gMethods = {
    .iVersion = 1,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<TFile*>(file);
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  const int result = gReal->xOpen(gReal, name, wrapper->real, flags, outFlags);
  // The real file's methods tell whether it opened; the wrapper's are set only then, so that SQLite
  // closes only what is open.
  file->pMethods = result == SQLITE_OK && wrapper->real->pMethods != nullptr ? &gMethods : nullptr;
  return result;
}

// A file removed (a journal at the end of its transaction) gives its bytes back.
int Delete(sqlite3_vfs*, const char* name, int syncDirectory) {
  struct stat status {};
  const bool known = ::stat(name, &status) == 0;
  const int result = gReal->xDelete(gReal, name, syncDirectory);
  if (result == SQLITE_OK && known) GiveBack(status.st_size);
  return result;
}

void Install(bool refuseEvery) {
  gReal = sqlite3_vfs_find(nullptr);
  gFull = *gReal;
  gFull.iVersion = 1;  // the calls above version 1 (system-call overrides) are the real layer's business
  gFull.zName = kName;
  gFull.szOsFile = int(sizeof(TFile)) + gReal->szOsFile;
  gFull.xOpen = Open;
  gFull.xDelete = Delete;
  gFull.pNext = nullptr;
  gRefused = 0;
  gRefuseEvery = refuseEvery;
  gRoom = TDiskRoom::kUnlimited;
  sqlite3_vfs_register(&gFull, 1);
}

void Uninstall() {
  sqlite3_vfs_unregister(&gFull);
  sqlite3_vfs_register(gReal, 1);
}

}  // namespace

TFullDisk::TFullDisk() { Install(true); }
TFullDisk::~TFullDisk() { Uninstall(); }
int TFullDisk::RefusedWrites() const { return gRefused; }

TDiskRoom::TDiskRoom() { Install(false); }
TDiskRoom::~TDiskRoom() { Uninstall(); }
void TDiskRoom::SetRoom(int64_t bytes) { gRoom = bytes; }
int64_t TDiskRoom::Room() const { return gRoom; }
int TDiskRoom::RefusedWrites() const { return gRefused; }

}  // namespace TS50
