#include "sys/os/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace TS50 {

namespace {

// Each start over means another copy removed the file in between: a handful is plenty.
constexpr int kMaxAttempts = 10;

// Whether `path` still names the file open as `descriptor`.
bool NamesOpenFile(const std::string& path, int descriptor) {
  struct stat named {};
  struct stat held {};
  return stat(path.c_str(), &named) == 0 && fstat(descriptor, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

TInstanceLock::TResult TInstanceLock::Take(const std::string& path, int* error) {
  Release();
  int reason = EAGAIN;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A file already there that this copy may not write (a read-only folder now, another user's file) is
    // locked all the same through a descriptor that only reads: flock needs no more.
    if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      const int openError = errno;
      descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) errno = errno == ENOENT ? openError : errno;
    }
    if (descriptor < 0) {
      reason = errno;
      break;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      reason = errno;
      close(descriptor);
      if (reason == EWOULDBLOCK) return TResult::kHeldByAnother;
      break;
    }
    if (NamesOpenFile(path, descriptor)) {
      descriptor_ = descriptor;
      path_ = path;
      return TResult::kTaken;
    }
    // The copy that held it removed it on its way out after this one opened it: start again.
    close(descriptor);
  }
  if (error != nullptr) *error = reason;
  return TResult::kFailed;
}

void TInstanceLock::Release() {
  if (descriptor_ < 0) return;
  // Removed while still held: see the class comment.
  unlink(path_.c_str());
  close(descriptor_);
  descriptor_ = -1;
  path_.clear();
}

}  // namespace TS50
