#include "sys/os/standard_error.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace TS50 {
namespace {

enum class TWay {
  kPlain,        // a regular file or block device: writes never wait on a reader
  kNonBlocking,  // a descriptor of its own on the pipe, terminal or device, opened not to wait
  kSocket,       // sent with MSG_DONTWAIT (a socket cannot be opened again by its path)
  kPolled,       // asked first whether it takes anything (no other way found)
};

struct TTarget {
  int descriptor = STDERR_FILENO;
  TWay way = TWay::kPolled;
  // What standard error was when the way was chosen: it is chosen again when the descriptor is pointed
  // elsewhere (a test capturing it, say).
  dev_t device = 0;
  ino_t inode = 0;
};

// Standard error's own descriptor stays as the launcher made it: switching it to non-blocking would change
// the open file the launcher (a shell, its terminal) shares. A pipe, FIFO, terminal or device is opened
// again through /proc, which gives a file of its own on the same pipe or device.
TTarget ChooseTarget(const struct stat& info) {
  TTarget target{STDERR_FILENO, TWay::kPolled, info.st_dev, info.st_ino};
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    target.way = TWay::kPlain;
  } else if (S_ISSOCK(info.st_mode)) {
    target.way = TWay::kSocket;
  } else {
    const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      target.descriptor = own;
      target.way = TWay::kNonBlocking;
    }
  }
  return target;
}

// Held while a line is written: writers never wait on the reader, so a writer waits on another for
// kStandardErrorStallMs at most.
std::mutex gMutex;
TTarget gTarget;
bool gChosen = false;

// The way to write now (gMutex held); false when standard error is closed.
bool CurrentTarget(TTarget* target) {
  struct stat info {};
  if (fstat(STDERR_FILENO, &info) != 0) return false;
  if (!gChosen || info.st_dev != gTarget.device || info.st_ino != gTarget.inode) {
    if (gChosen && gTarget.descriptor != STDERR_FILENO) close(gTarget.descriptor);
    gTarget = ChooseTarget(info);
    gChosen = true;
  }
  *target = gTarget;
  return true;
}

std::atomic<int> gLeftOut{0};
// A line went in part: the next one starts on a line of its own.
std::atomic<bool> gCut{false};

bool Writable(int descriptor, int waitMs) {
  pollfd entry{descriptor, POLLOUT, 0};
  return poll(&entry, 1, waitMs) > 0 && (entry.revents & POLLOUT) != 0;
}

ssize_t WriteSome(const TTarget& target, const char* data, std::size_t size) {
  if (target.way == TWay::kSocket) return send(target.descriptor, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (target.way == TWay::kPolled && !Writable(target.descriptor, 0)) {
    errno = EAGAIN;
    return -1;
  }
  return write(target.descriptor, data, size);
}

// The whole of `data`, or as much as goes before it would wait: true when all of it went.
bool WriteWhole(const std::string& data) {
  std::lock_guard<std::mutex> guard(gMutex);
  TTarget target;
  if (!CurrentTarget(&target)) return false;
  std::size_t written = 0;
  int waitedMs = 0;
  while (written < data.size()) {
    const ssize_t count = WriteSome(target, data.data() + written, data.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    const bool wouldWait = count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // Nothing of it went: it is left out whole. Part of it went: the rest may follow shortly.
    if (!wouldWait || written == 0 || waitedMs >= kStandardErrorStallMs) break;
    constexpr int kStepMs = 10;
    Writable(target.descriptor, kStepMs);
    waitedMs += kStepMs;
  }
  if (written > 0 && written < data.size()) gCut.store(true);
  return written == data.size();
}

}  // namespace

bool WriteStandardErrorLine(const char* text, std::size_t size) {
  std::string line;
  if (gCut.exchange(false)) line += '\n';
  const int leftOut = gLeftOut.exchange(0);
  if (leftOut > 0) {
    line += "(" + std::to_string(leftOut) + (leftOut == 1 ? " line" : " lines") +
            " left out here: standard error was not being read)\n";
  }
  line.append(text, size);
  line += '\n';
  if (WriteWhole(line)) return true;
  // The count stays for the next line; this one joins it.
  gLeftOut.fetch_add(leftOut + 1);
  return false;
}

}  // namespace TS50
