#include "sys/os/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>

namespace TS50 {

void PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  // In ascending order, so that each /dev/null opened takes the lowest closed descriptor: its own.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

namespace {

enum class TWay {
  kPlain,        // a regular file or block device: writes never wait on a reader
  kNonBlocking,  // a descriptor of its own on the pipe, terminal or device, opened not to wait
  kSocket,       // sent with MSG_DONTWAIT (a socket cannot be opened again by its path)
  kPolled,       // asked first whether it takes anything (no other way found)
};

struct TTarget {
  int descriptor = -1;
  TWay way = TWay::kPolled;
  // What the stream was when the way was chosen: it is chosen again when the descriptor is pointed
  // elsewhere (a test capturing it, say).
  dev_t device = 0;
  ino_t inode = 0;
  // Its reader has gone: nothing is written to it any more.
  bool gone = false;
};

struct TStreamState {
  TStreamState(int descriptorOfTheStream, const char* nameOfTheStream)
      : descriptor(descriptorOfTheStream), name(nameOfTheStream) {}
  const int descriptor;
  const char* const name;
  // Held while a line is written: writers never wait on the reader, so a writer waits on another for
  // kStandardStreamStallMs at most.
  std::mutex mutex;
  TTarget target;
  bool chosen = false;
  std::atomic<int> leftOut{0};
  // A line went in part: the next one starts on a line of its own.
  std::atomic<bool> cut{false};
};

TStreamState& State(TStandardStream stream) {
  // Never destroyed: objects torn down at exit may still write.
  static TStreamState* const output = new TStreamState(STDOUT_FILENO, "standard output");
  static TStreamState* const error = new TStreamState(STDERR_FILENO, "standard error");
  return stream == TStandardStream::kOutput ? *output : *error;
}

// The stream's own descriptor stays as the launcher made it: switching it to non-blocking would change the
// open file the launcher (a shell, its terminal) shares. A pipe, FIFO, terminal or device is opened again
// through /proc, which gives a file of its own on the same pipe or device.
TTarget ChooseTarget(int descriptor, const struct stat& info) {
  TTarget target{descriptor, TWay::kPolled, info.st_dev, info.st_ino};
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    target.way = TWay::kPlain;
  } else if (S_ISSOCK(info.st_mode)) {
    target.way = TWay::kSocket;
  } else {
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      target.descriptor = own;
      target.way = TWay::kNonBlocking;
    }
  }
  return target;
}

// The way to write now (state.mutex held); false when the stream is closed.
bool CurrentTarget(TStreamState& state) {
  struct stat info {};
  if (fstat(state.descriptor, &info) != 0) return false;
  if (!state.chosen || info.st_dev != state.target.device || info.st_ino != state.target.inode) {
    if (state.chosen && state.target.descriptor != state.descriptor) close(state.target.descriptor);
    state.target = ChooseTarget(state.descriptor, info);
    state.chosen = true;
  }
  return true;
}

// What the descriptor can do within waitMs: POLLOUT when it takes something, POLLERR when its reader has
// gone (the write then says so).
short PollForWriting(int descriptor, int waitMs) {
  pollfd entry{descriptor, POLLOUT, 0};
  return poll(&entry, 1, waitMs) > 0 ? entry.revents : 0;
}

ssize_t WriteSome(const TTarget& target, const char* data, std::size_t size) {
  if (target.way == TWay::kSocket) return send(target.descriptor, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (target.way == TWay::kPolled && (PollForWriting(target.descriptor, 0) & (POLLOUT | POLLERR)) == 0) {
    errno = EAGAIN;
    return -1;
  }
  return write(target.descriptor, data, size);
}

// The whole of `data`, or as much as goes before it would wait.
TLineFate WriteWhole(TStreamState& state, const std::string& data) {
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!CurrentTarget(state)) return TLineFate::kLeftOut;
  TTarget& target = state.target;
  if (target.gone) return TLineFate::kGone;
  std::size_t written = 0;
  int waitedMs = 0;
  while (written < data.size()) {
    const ssize_t count = WriteSome(target, data.data() + written, data.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EPIPE) {
      target.gone = true;
      return TLineFate::kWentAway;
    }
    const bool wouldWait = count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // Nothing of it went: it is left out whole. Part of it went: the rest may follow shortly.
    if (!wouldWait || written == 0 || waitedMs >= kStandardStreamStallMs) break;
    constexpr int kStepMs = 10;
    PollForWriting(target.descriptor, kStepMs);
    waitedMs += kStepMs;
  }
  if (written > 0 && written < data.size()) state.cut.store(true);
  return written == data.size() ? TLineFate::kWritten : TLineFate::kLeftOut;
}

}  // namespace

TLineFate WriteStandardLine(TStandardStream stream, const char* text, std::size_t size) {
  TStreamState& state = State(stream);
  std::string line;
  if (state.cut.exchange(false)) line += '\n';
  const int leftOut = state.leftOut.exchange(0);
  if (leftOut > 0) {
    line += '(';
    line += std::to_string(leftOut);
    line += leftOut == 1 ? " line" : " lines";
    line += " left out here: ";
    line += state.name;
    line += " was not being read)\n";
  }
  line.append(text, size);
  line += '\n';
  const TLineFate fate = WriteWhole(state, line);
  // The count stays for the next line; this one joins it.
  if (fate == TLineFate::kLeftOut) state.leftOut.fetch_add(leftOut + 1);
  return fate;
}

}  // namespace TS50
