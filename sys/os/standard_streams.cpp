#include "sys/os/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "sys/os/bounded_lock.h"

namespace TS50 {

namespace {

// What fills a closed standard descriptor where /dev/null cannot be opened: the end of a pipe it needs,
// the other end closed. Opened at the lowest free descriptor or moved onto `descriptor`.
bool FillWithAnEndedPipe(int descriptor) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  const int kept = descriptor == STDIN_FILENO ? ends[0] : ends[1];
  const int other = descriptor == STDIN_FILENO ? ends[1] : ends[0];
  if (kept != descriptor) {
    // dup2 closes whatever holds `descriptor`, the other end included.
    if (dup2(kept, descriptor) < 0) return false;
    close(kept);
  }
  if (other != descriptor) close(other);
  return true;
}

void SayOnAnOpenStream(const char* line) {
  for (const int descriptor : {STDERR_FILENO, STDOUT_FILENO}) {
    if (fcntl(descriptor, F_GETFD) == -1) continue;
    if (write(descriptor, line, std::strlen(line)) >= 0) return;
  }
}

}  // namespace

bool PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  // In ascending order, so that each descriptor opened takes the lowest closed one: its own.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == descriptor) continue;
    if (opened >= 0) {
      dup2(opened, descriptor);
      close(opened);
      continue;
    }
    if (FillWithAnEndedPipe(descriptor)) continue;
    const std::string line = "Standard descriptor " + std::to_string(descriptor) +
                             " is closed and cannot be filled (no /dev/null, and no pipe to be had: " +
                             std::strerror(errno) + "): not starting, as a file of the program's would take its place\n";
    SayOnAnOpenStream(line.c_str());
    return false;
  }
  return true;
}

namespace {

enum class TWay {
  kPlain,        // a regular file or block device: writes never wait on a reader
  kNonBlocking,  // a descriptor of its own on the pipe, terminal or device, opened not to wait
  kSocket,       // sent with MSG_DONTWAIT (a socket cannot be opened again by its path)
  kQueued,       // handed to the stream's own writer thread (no way found that never waits)
};

struct TTarget {
  int descriptor = -1;
  TWay way = TWay::kQueued;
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
  // Held while a line is written or queued, never while anything waits on the reader.
  std::mutex mutex;
  TTarget target;
  bool chosen = false;
  // Counts the choices of target, so that the writer thread's news of a gone reader is kept only for the
  // target it wrote to.
  unsigned choice = 0;
  // The writer thread found the reader gone; the next line says so.
  bool wentAwayUnsaid = false;
  // Lines for the writer thread, and whether it has some in hand.
  std::string queued;
  bool writing = false;
  bool writerStarted = false;
  std::condition_variable queueChanged;
  std::atomic<int> leftOut{0};
  // A line went in part: the next one starts on a line of its own.
  std::atomic<bool> cut{false};
};

TStreamState& State(TStandardStream stream) {
  // Never destroyed: objects torn down at exit may still write, and a writer thread may outlive main.
  static TStreamState* const output = new TStreamState(STDOUT_FILENO, "standard output");
  static TStreamState* const error = new TStreamState(STDERR_FILENO, "standard error");
  return stream == TStandardStream::kOutput ? *output : *error;
}

std::atomic<TStreamReopenHook> gReopenHook{nullptr};

bool SameObject(const struct stat& judged, const struct stat& opened) {
  return (judged.st_mode & S_IFMT) == (opened.st_mode & S_IFMT) && judged.st_dev == opened.st_dev &&
         judged.st_ino == opened.st_ino && judged.st_rdev == opened.st_rdev;
}

// A terminal's master side: opening its path again makes a new terminal, not this one.
bool IsTerminalMaster(int descriptor) {
  unsigned number = 0;
  return ioctl(descriptor, TIOCGPTN, &number) == 0;
}

// The stream's own descriptor stays as the launcher made it: switching it to non-blocking would change the
// open file the launcher (a shell, its terminal) shares. A pipe, FIFO, terminal or device is opened again
// through /proc, which gives a file of its own on the same pipe or device, and is kept only when it is
// what was looked at: the descriptor may have been pointed elsewhere in between.
TTarget ChooseTarget(int descriptor, const struct stat& info) {
  TTarget target{descriptor, TWay::kQueued, info.st_dev, info.st_ino};
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    target.way = TWay::kPlain;
  } else if (S_ISSOCK(info.st_mode)) {
    target.way = TWay::kSocket;
  } else if (!(S_ISCHR(info.st_mode) && IsTerminalMaster(descriptor))) {
    if (const TStreamReopenHook hook = gReopenHook.load()) hook(descriptor);
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (own >= 0 && fstat(own, &opened) == 0 && SameObject(info, opened)) {
      target.descriptor = own;
      target.way = TWay::kNonBlocking;
    } else if (own >= 0) {
      close(own);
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
    ++state.choice;
    state.wentAwayUnsaid = false;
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
  return write(target.descriptor, data, size);
}

// The writer thread's write: all of `data`, waiting as long as the reader takes. False when the reader
// has gone. Any other failure (a terminal hung up, a full disk) drops the rest.
bool WriteWaiting(int descriptor, const std::string& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t count = write(descriptor, data.data() + written, data.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EPIPE) {
      return false;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The launcher made the shared description non-blocking: wait here instead.
      PollForWriting(descriptor, -1);
    } else if (!(count < 0 && errno == EINTR)) {
      return true;
    }
  }
  return true;
}

void RunWriterThread(TStreamState& state) {
  // The process's signals are for its other threads: this one only waits on the stream.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(state.mutex);
  while (true) {
    state.queueChanged.wait(lock, [&state] { return !state.queued.empty(); });
    const std::string lines = std::exchange(state.queued, std::string());
    const unsigned choice = state.choice;
    state.writing = true;
    lock.unlock();
    const bool readerThere = WriteWaiting(state.descriptor, lines);
    lock.lock();
    state.writing = false;
    if (!readerThere && state.choice == choice && !state.target.gone) {
      state.target.gone = true;
      state.wentAwayUnsaid = true;
      state.queued.clear();
    }
    state.queueChanged.notify_all();
  }
}

// Hands `data` to the stream's writer thread, started at its first line (state.mutex held).
TLineFate Queue(TStreamState& state, const std::string& data) {
  if (state.queued.size() + data.size() > kStandardStreamQueueLimit) return TLineFate::kLeftOut;
  if (!state.writerStarted) {
    try {
      std::thread(RunWriterThread, std::ref(state)).detach();
    } catch (const std::system_error&) {
      return TLineFate::kLeftOut;
    }
    state.writerStarted = true;
  }
  state.queued += data;
  state.queueChanged.notify_all();
  return TLineFate::kWritten;
}

// At the program's end, what the writer threads hold goes out if it can within kStandardStreamDrainMs.
void DrainQueuedLines() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStandardStreamDrainMs);
  for (const TStandardStream stream : {TStandardStream::kOutput, TStandardStream::kError}) {
    TStreamState& state = State(stream);
    std::unique_lock<std::mutex> lock(state.mutex, std::defer_lock);
    if (!LockWithin(lock, kStandardStreamLockWaitMs)) continue;
    state.queueChanged.wait_until(lock, until, [&state] { return state.queued.empty() && !state.writing; });
  }
}

// The whole of `data`, or as much as goes before it would wait.
TLineFate WriteWhole(TStreamState& state, const std::string& data) {
  std::unique_lock<std::mutex> lock(state.mutex, std::defer_lock);
  if (!LockWithin(lock, kStandardStreamLockWaitMs)) return TLineFate::kLeftOut;
  if (!CurrentTarget(state)) return TLineFate::kLeftOut;
  TTarget& target = state.target;
  if (target.gone) return std::exchange(state.wentAwayUnsaid, false) ? TLineFate::kWentAway : TLineFate::kGone;
  if (target.way == TWay::kQueued) return Queue(state, data);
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

// Registered before any writer thread can start, so that it runs after every exit handler that may still
// write a line (the log's held counts).
const bool kDrainRegistered = [] {
  std::atexit(DrainQueuedLines);
  return true;
}();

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

void SetStreamReopenHook(TStreamReopenHook hook) { gReopenHook.store(hook); }

}  // namespace TS50
