#include "sys/os/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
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

using TClock = std::chrono::steady_clock;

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
  // A pipe or FIFO: it tells how much it holds unread.
  bool pipe = false;
  // Its reader has gone: nothing is written to it any more.
  bool gone = false;
};

// Why lines were left out: each is counted apart, and its count says why.
enum TLeftOutReason { kNotRead, kNoRoomForTheWhole, kHeldByAnotherWriter, kLeftOutReasons };
using TLeftOutCounts = std::array<int, kLeftOutReasons>;

// A line for the writer thread (a count of lines left out included), and the lines it stands for when it
// is not written: itself, or those it counts.
struct TQueuedLine {
  std::string text;
  TLeftOutCounts standsFor;
};

struct TStreamState {
  TStreamState(int descriptorOfTheStream, const char* nameOfTheStream)
      : descriptor(descriptorOfTheStream), name(nameOfTheStream) {}
  const int descriptor;
  const char* const name;
  // Held while a line is written or queued, never while anything waits on the reader.
  TBoundedMutex mutex;
  TTarget target;
  bool chosen = false;
  // Counts the choices of target, so that the writer thread's news of a gone reader is kept only for the
  // target it wrote to.
  unsigned choice = 0;
  // The writer thread found the reader gone; the next line says so.
  bool wentAwayUnsaid = false;
  // Lines for the writer thread, and the bytes of those it has in hand (0: none), which count towards the
  // queue's limit until they are written.
  std::deque<TQueuedLine> queued;
  std::size_t queuedBytes = 0;
  std::size_t inHandBytes = 0;
  bool writerStarted = false;
  std::condition_variable_any queueChanged;
  // Set by the end: the writer thread has until then.
  std::atomic<TClock::time_point> endBy{TClock::time_point::max()};
  // Lines left out that no count has reached the stream with yet, by reason.
  std::array<std::atomic<int>, kLeftOutReasons> leftOut{};
  // A line went in part: the next one starts on a line of its own.
  bool cut = false;
};

TStreamState& State(TStandardStream stream) {
  // Never destroyed: objects torn down at exit may still write, and a writer thread may outlive main.
  static TStreamState* const output = new TStreamState(STDOUT_FILENO, "standard output");
  static TStreamState* const error = new TStreamState(STDERR_FILENO, "standard error");
  return stream == TStandardStream::kOutput ? *output : *error;
}

std::atomic<TStreamReopenHook> gReopenHook{nullptr};
std::atomic<TUncountedLinesSink> gUncountedLinesSink{nullptr};

TLeftOutCounts TakeLeftOut(TStreamState& state) {
  TLeftOutCounts counts{};
  for (int reason = 0; reason < kLeftOutReasons; ++reason) counts[reason] = state.leftOut[reason].exchange(0);
  return counts;
}

// Lines left out that no count has reached the stream with, or a cut line that waits for its newline.
bool HasUnsaid(const TStreamState& state) {
  return state.cut ||
         std::any_of(state.leftOut.begin(), state.leftOut.end(), [](const auto& count) { return count.load() > 0; });
}

void GiveBackLeftOut(TStreamState& state, const TLeftOutCounts& counts) {
  for (int reason = 0; reason < kLeftOutReasons; ++reason) state.leftOut[reason].fetch_add(counts[reason]);
}

void Add(TLeftOutCounts& sum, const TLeftOutCounts& counts) {
  for (int reason = 0; reason < kLeftOutReasons; ++reason) sum[reason] += counts[reason];
}

// "(3 lines left out here: standard error was not being read)", a line for each reason with a count.
std::string CountLines(const TStreamState& state, const TLeftOutCounts& counts, const char* where = "here") {
  static const char* const kReasons[kLeftOutReasons] = {"was not being read", "had no room for the whole line",
                                                         "was held by another writer"};
  std::string lines;
  for (int reason = 0; reason < kLeftOutReasons; ++reason) {
    if (counts[reason] == 0) continue;
    lines += '(' + std::to_string(counts[reason]) + (counts[reason] == 1 ? " line" : " lines") + " left out " +
             where + ": " + state.name + ' ' + kReasons[reason] + ")\n";
  }
  return lines;
}

// Of the counts written as CountLines(counts) from byte `at` of a write of which `went` bytes went, those
// whose line did not reach the reader whole: they are still to be said.
TLeftOutCounts CountsNotSaid(const TStreamState& state, const TLeftOutCounts& counts, std::size_t at,
                            std::size_t went) {
  TLeftOutCounts notSaid{};
  for (int reason = 0; reason < kLeftOutReasons; ++reason) {
    if (counts[reason] == 0) continue;
    TLeftOutCounts one{};
    one[reason] = counts[reason];
    at += CountLines(state, one).size();
    if (at > went) notSaid[reason] = counts[reason];
  }
  return notSaid;
}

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
  TTarget target{descriptor, TWay::kQueued, info.st_dev, info.st_ino, S_ISFIFO(info.st_mode)};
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

// A write's failure (errno `error`) says the stream's reader has gone: a pipe's (EPIPE), or a terminal's
// that hung up (EIO, poll's POLLHUP), closed with the program still running in it.
bool ReaderGone(int descriptor, int error) {
  return error == EPIPE || (error == EIO && (PollForWriting(descriptor, 0) & POLLHUP));
}

// Milliseconds from now until `then`, rounded up, at most `most` (and never below 0).
int MsUntil(TClock::time_point then, int most) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - TClock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, most));
}

ssize_t WriteSome(const TTarget& target, const char* data, std::size_t size) {
  if (target.way == TWay::kSocket) return send(target.descriptor, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(target.descriptor, data, size);
}

enum class TPieces { kWhole, kEndCame, kReaderGone, kFailed };

// Of the end's time, the writer thread keeps the last two kStandardStreamStallMs: the first for its last
// word, the second for the drain to hear how that went.
TClock::time_point LastWordAt(const TStreamState& state) {
  return state.endBy.load() - 2 * std::chrono::milliseconds(kStandardStreamStallMs);
}

// What the writer thread writes at a time, once poll says its stream takes more: a pipe then takes such a
// piece whole (it is within PIPE_BUF), and so does a terminal's master side (within the terminal layer's
// write of 2048 bytes); a terminal's own side, of another user, takes what it has room for and may hold
// the thread in the write for the rest.
constexpr std::size_t kPieceBytes = 1024;
static_assert(kPieceBytes <= PIPE_BUF);

// The writer thread's write of `data` from `written` on, in pieces its stream takes at once, so that the
// thread is not caught inside a write and knows how far the line went. It waits as long as the reader
// takes, until the end's time for its last word (LastWordAt), looking at the end's time at least every
// kStandardStreamStallMs. A hang-up is a reader gone: a terminal's master side whose terminal was closed
// would take what fits and then nothing, never failing. Another failure (a full disk) drops the rest.
TPieces WriteInPieces(TStreamState& state, const std::string& data, std::size_t& written) {
  while (written < data.size()) {
    const TClock::time_point lastWordAt = LastWordAt(state);
    if (TClock::now() >= lastWordAt) return TPieces::kEndCame;
    const short events = PollForWriting(state.descriptor, MsUntil(lastWordAt, kStandardStreamStallMs));
    if (events & POLLHUP) return TPieces::kReaderGone;
    if (events == 0) continue;
    const ssize_t count =
        write(state.descriptor, data.data() + written, std::min(data.size() - written, kPieceBytes));
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && ReaderGone(state.descriptor, errno)) {
      return TPieces::kReaderGone;
    } else if (!(count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))) {
      return TPieces::kFailed;
    }
  }
  return TPieces::kWhole;
}

// The writer thread's turn at its stream. When standard output and error are one object (a terminal that
// is both), their writer threads take turns a line at a time (with the last word, should the end come in
// it), so that nothing of one's comes between the pieces of a line of the other's, and neither takes the
// room the other's write was sure of. A stall there holds both alike. Both descriptors are looked at, not
// what the other stream chose, so that both threads see the same from the first line on, however far the
// other stream has come.
std::unique_lock<std::mutex> TakeTurn() {
  static std::mutex* const turn = new std::mutex;  // never destroyed: a writer thread may outlive main
  struct stat output {};
  struct stat error {};
  const bool shared = fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
                      SameObject(output, error);
  std::unique_lock<std::mutex> lock(*turn, std::defer_lock);
  if (shared) lock.lock();
  return lock;
}

// The writer thread's last word at the end, once it has stopped at `line` of `batch` with `written` bytes
// of it gone (in its turn): the line ended with a newline, and the count of every line it did not write
// (the rest of the batch, what is queued, what was left out before) in a last line, if the stream takes
// them within kStandardStreamStallMs. A count the stream did not take is kept for DrainStandardStreams to
// pass on.
void SayLastWord(TStreamState& state, const std::deque<TQueuedLine>& batch, std::size_t line, std::size_t written) {
  TLeftOutCounts counts{};
  for (std::size_t rest = line; rest < batch.size(); ++rest) Add(counts, batch[rest].standsFor);
  {
    std::lock_guard<TBoundedMutex> guard(state.mutex);
    for (const TQueuedLine& queued : state.queued) Add(counts, queued.standsFor);
    state.queued.clear();
    state.queuedBytes = 0;
    Add(counts, TakeLeftOut(state));
  }
  std::string word = written > 0 ? "\n" : "";
  word += CountLines(state, counts);
  const TClock::time_point lastChance = LastWordAt(state) + std::chrono::milliseconds(kStandardStreamStallMs);
  std::size_t said = 0;
  while (said < word.size()) {
    if (!(PollForWriting(state.descriptor, MsUntil(lastChance, kStandardStreamStallMs)) & POLLOUT)) break;
    const ssize_t count = write(state.descriptor, word.data() + said, word.size() - said);
    if (count <= 0) break;
    said += static_cast<std::size_t>(count);
  }
  GiveBackLeftOut(state, CountsNotSaid(state, counts, written > 0 ? 1 : 0, said));
}

void RunWriterThread(TStreamState& state) {
  // The process's signals are for its other threads: this one only waits on the stream.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<TBoundedMutex> lock(state.mutex);
  while (true) {
    state.queueChanged.wait(lock, [&state] { return !state.queued.empty(); });
    const std::deque<TQueuedLine> batch = std::exchange(state.queued, {});
    state.inHandBytes = std::exchange(state.queuedBytes, 0);
    const unsigned choice = state.choice;
    lock.unlock();
    TPieces outcome = TPieces::kWhole;
    for (std::size_t line = 0; line < batch.size() && outcome == TPieces::kWhole; ++line) {
      const std::unique_lock<std::mutex> turn = TakeTurn();
      std::size_t written = 0;
      outcome = WriteInPieces(state, batch[line].text, written);
      if (outcome == TPieces::kEndCame) SayLastWord(state, batch, line, written);
    }
    lock.lock();
    state.inHandBytes = 0;
    if (outcome == TPieces::kReaderGone && state.choice == choice && !state.target.gone) {
      state.target.gone = true;
      state.wentAwayUnsaid = true;
      state.queued.clear();
      state.queuedBytes = 0;
    }
    state.queueChanged.notify_all();
  }
}

// Hands the lines to the stream's writer thread, started at its first line (state.mutex held). Past the
// queue's limit they are left out, but for the end's count (`evenIfFull`): the last word.
TLineFate Queue(TStreamState& state, std::deque<TQueuedLine> lines, bool evenIfFull = false) {
  std::size_t bytes = 0;
  for (const TQueuedLine& line : lines) bytes += line.text.size();
  if (!evenIfFull && state.queuedBytes + state.inHandBytes + bytes > kStandardStreamQueueLimit) {
    return TLineFate::kLeftOut;
  }
  if (!state.writerStarted) {
    try {
      std::thread(RunWriterThread, std::ref(state)).detach();
    } catch (const std::system_error&) {
      return TLineFate::kLeftOut;
    }
    state.writerStarted = true;
  }
  for (TQueuedLine& line : lines) state.queued.push_back(std::move(line));
  state.queuedBytes += bytes;
  state.queueChanged.notify_all();
  return TLineFate::kWritten;
}

// Whether a pipe can take `size` bytes in one write now, or is worth a try. Up to PIPE_BUF a write to a pipe
// goes whole or not at all. A longer one is started only in an empty pipe that holds that much: the pages
// of a pipe holding anything may be filled in part, so how much more it takes cannot be told. A line
// longer than the pipe holds can only go in part, and is tried; so is any line to a pipe whose reader has
// gone, for the write to say so.
bool PipeTakesWholeNow(int descriptor, std::size_t size) {
  if (size <= PIPE_BUF || (PollForWriting(descriptor, 0) & POLLERR)) return true;
  const int holds = fcntl(descriptor, F_GETPIPE_SZ);
  int unread = 0;
  if (holds < 0 || ioctl(descriptor, FIONREAD, &unread) != 0) return true;
  return unread == 0 || size > static_cast<std::size_t>(holds);
}

// The whole of `data` at once, or as much as goes before it would wait (state.mutex held), counting in
// `written` what went: a line that went in part waits kStandardStreamStallMs at most for its rest. A pipe
// is not written to at all when it cannot take the whole of `data` now. `why` says why it was left out.
TLineFate WriteNow(TStreamState& state, const std::string& data, std::size_t& written, TLeftOutReason& why) {
  TTarget& target = state.target;
  written = 0;
  why = kNotRead;
  if (target.pipe && !PipeTakesWholeNow(target.descriptor, data.size())) {
    // Whether its reader reads cannot be told: the pipe may be read all along, yet never empty.
    why = kNoRoomForTheWhole;
    return TLineFate::kLeftOut;
  }
  int waitedMs = 0;
  while (written < data.size()) {
    const ssize_t count = WriteSome(target, data.data() + written, data.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && ReaderGone(target.descriptor, errno)) {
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
  if (written > 0 && written < data.size()) state.cut = true;
  return written == data.size() ? TLineFate::kWritten : TLineFate::kLeftOut;
}

// `text` (a line with its newline, or none), after the count of the lines left out before it (state.mutex
// held). When it is left out, the count stays for the next line, and the line joins it.
TLineFate WriteLocked(TStreamState& state, const std::string& text) {
  if (!CurrentTarget(state)) {
    state.leftOut[kNotRead].fetch_add(text.empty() ? 0 : 1);
    return TLineFate::kLeftOut;
  }
  TTarget& target = state.target;
  if (target.gone) return std::exchange(state.wentAwayUnsaid, false) ? TLineFate::kWentAway : TLineFate::kGone;
  const TLeftOutCounts counts = TakeLeftOut(state);
  const std::string countLines = CountLines(state, counts);
  TLineFate fate = TLineFate::kWritten;
  TLeftOutReason why = kNotRead;
  // Where the count lines start in what is written, and how much of that went.
  std::size_t countsAt = 0;
  std::size_t went = 0;
  if (target.way == TWay::kQueued) {
    std::deque<TQueuedLine> lines;
    if (!countLines.empty()) lines.push_back({countLines, counts});
    if (!text.empty()) lines.push_back({text, {1, 0}});
    if (!lines.empty()) fate = Queue(state, std::move(lines), text.empty());
  } else if (!countLines.empty() || !text.empty()) {
    const bool afterACut = std::exchange(state.cut, false);
    countsAt = afterACut ? 1 : 0;
    fate = WriteNow(state, (afterACut ? "\n" : "") + countLines + text, went, why);
    // Nothing of it went: the line cut before still waits for its newline.
    if (went == 0) state.cut = state.cut || afterACut;
  }
  if (fate == TLineFate::kLeftOut) {
    // A count whose line went whole reached the reader, even where the text after it did not.
    GiveBackLeftOut(state, CountsNotSaid(state, counts, countsAt, went));
    state.leftOut[why].fetch_add(text.empty() ? 0 : 1);
  }
  return fate;
}

}  // namespace

TLineFate WriteStandardLine(TStandardStream stream, const char* text, std::size_t size) {
  TStreamState& state = State(stream);
  std::string line(text, size);
  line += '\n';
  if (!state.mutex.try_lock_unless_stuck(std::chrono::milliseconds(kStandardStreamLockWaitMs))) {
    state.leftOut[kHeldByAnotherWriter].fetch_add(1);
    return TLineFate::kLeftOut;
  }
  const std::lock_guard<TBoundedMutex> lock(state.mutex, std::adopt_lock);
  return WriteLocked(state, line);
}

void DrainStandardStreams() {
  const TClock::time_point until = TClock::now() + std::chrono::milliseconds(kStandardStreamDrainMs);
  const TStandardStream streams[] = {TStandardStream::kOutput, TStandardStream::kError};
  // Both writer threads are told first, so that they have the time side by side.
  for (const TStandardStream stream : streams) {
    TStreamState& state = State(stream);
    std::unique_lock<TBoundedMutex> lock(state.mutex, std::defer_lock);
    if (!lock.try_lock_until(until)) continue;
    state.endBy.store(until);
    // The count of lines left out that no line carried: queued for the writer thread, or written now.
    if (state.chosen) WriteLocked(state, std::string());
  }
  for (const TStandardStream stream : streams) {
    TStreamState& state = State(stream);
    {
      std::unique_lock<TBoundedMutex> lock(state.mutex, std::defer_lock);
      if (!lock.try_lock_until(until)) continue;
      if (state.writerStarted) {
        state.queueChanged.wait_until(lock, until, [&state] { return state.queued.empty() && state.inHandBytes == 0; });
      }
      // A stream written directly gets its count, and the newline a cut line waits for, once it takes them.
      while (state.chosen && state.target.way != TWay::kQueued && !state.target.gone && HasUnsaid(state) &&
             TClock::now() < until &&
             (PollForWriting(state.target.descriptor, MsUntil(until, kStandardStreamDrainMs)) & POLLOUT)) {
        WriteLocked(state, std::string());
      }
    }
    const std::string uncounted = CountLines(state, TakeLeftOut(state), "at the end, uncounted on the stream");
    const TUncountedLinesSink sink = gUncountedLinesSink.load();
    if (sink == nullptr) continue;
    for (std::size_t at = 0, end = 0; (end = uncounted.find('\n', at)) != std::string::npos; at = end + 1) {
      sink(uncounted.substr(at, end - at).c_str());
    }
  }
}

void EndProcessNow(int status) {
  DrainStandardStreams();
  _exit(status);
}

void SetUncountedLinesSink(TUncountedLinesSink sink) { gUncountedLinesSink.store(sink); }

namespace {

// Registered before any writer thread can start, so that it runs after every exit handler that may still
// write a line (the log's held counts).
const bool kDrainRegistered = [] {
  std::atexit(DrainStandardStreams);
  return true;
}();

}  // namespace

void SetStreamReopenHook(TStreamReopenHook hook) { gReopenHook.store(hook); }

}  // namespace TS50
