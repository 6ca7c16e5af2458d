/*
 * Opens a path only if it names a regular file, and loads libraries under the same rule. The open
 * is non-blocking, fstat then judges the descriptor it gave, and only a regular file's is set back
 * to blocking and returned. Refusals leave through one helper that sets text, errno and -1
 * together. Library loading passes this check before the loader sees the path.
 */
#include "sys/os/regular_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TS50 {
namespace {

std::string NotRegular(mode_t mode) { return std::string("Not a regular file but ") + FileKindName(mode); }

int Refuse(int error, const std::string& reason, std::string* refusal) {
  if (refusal != nullptr) *refusal = reason;
  // Set last, since copying the string may allocate and change errno.
  errno = error;
  return -1;
}

}  // namespace

const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

int OpenRegularFile(const char* path, int flags, mode_t mode, std::string* refusal) {
  const int descriptor = open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (descriptor < 0) {
    const int error = errno;
    // A named pipe nobody reads refuses a writer, a socket anyone: either is told for what it is.
    struct stat status {};
    if (error == ENXIO && stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
      return Refuse(EINVAL, NotRegular(status.st_mode), refusal);
    }
    return Refuse(error, std::strerror(error), refusal);
  }
  struct stat status {};
  int error = 0;
  std::string reason;
  // Asked of the descriptor, not the path, so the answer holds for the file opened even if the
  // name has moved since.
  if (fstat(descriptor, &status) != 0) {
    error = errno;
    reason = std::strerror(error);
  } else if (S_ISDIR(status.st_mode)) {
    // A folder gets this far only when opened for reading; for writing, open itself fails with
    // EISDIR.
    error = EISDIR;
    reason = std::strerror(error);
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
    reason = NotRegular(status.st_mode);
  } else if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
    reason = std::strerror(error);
  }
  if (error == 0) return descriptor;
  // close may change errno; the saved error is put back by Refuse.
  close(descriptor);
  return Refuse(error, reason, refusal);
}

void* OpenLibrary(const char* path, std::string* error) {
  std::string refusal;
  const int descriptor = OpenRegularFile(path, O_RDONLY, 0, &refusal);
  if (descriptor < 0) {
    if (error != nullptr) *error = refusal;
    return nullptr;
  }
  close(descriptor);
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error != nullptr) {
    // dlerror clears its text once read, so one call is kept.
    const char* text = dlerror();
    *error = text != nullptr ? text : "the loader refused it";
  }
  return module;
}

}  // namespace TS50
