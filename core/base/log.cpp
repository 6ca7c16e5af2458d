#include "core/base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sys/os/bounded_lock.h"
#include "sys/os/clock.h"
#include "sys/os/data_folders.h"
#include "sys/os/regular_file.h"
#include "sys/os/standard_streams.h"
#include "sys/window/backend_log.h"

namespace TS50 {

namespace {

// One of the last texts logged: when it was last seen, when it or its count was last written, and how
// many times it came again since.
struct TRecentText {
  TString text;
  std::uint64_t id = 0;
  int lastSeenMs = 0;
  int lastWrittenMs = 0;
  int repeats = 0;
};

struct TDebugLogState {
  TBoundedMutex mutex;
  TString path;
  // Whole lines logged while no file was open, for the file once it opens.
  TString pending;
  // The last folder set could not take the file: lines reach standard error only, and none are kept.
  bool unwritable = false;
  // Where the next line goes: the end of the last byte that went, never beyond it, or a line the disk
  // refused would leave a hole of zero bytes behind the next.
  long writeOffset = 0;
  // The last line went in part (the disk took no more): the next starts on a line of its own.
  bool lineCut = false;
  int memoryCap = 0;
  TDebugLogClock clock;
  // The last texts logged to standard error, least recently seen first, each with the repeats it holds
  // back. Each has an id, so that a repeat count can tell whether it follows its text directly.
  std::vector<TRecentText> recent;
  std::uint64_t nextTextId = 1;
  // The id of the text the last line in the file, and on standard error, stands for (its own line or its
  // count); 0 for any other line.
  std::uint64_t lastFileText = 0;
  std::uint64_t lastStandardErrorText = 0;
};

// The file's path for a line written without the log's lock (DebugLogLastLine): a copy published whole.
// Copies are never freed, as a reader may still hold one; the path changes a few times in a run.
std::atomic<const char*> gPublishedPath{nullptr};

void PublishPath(const TString& path) {
  static auto* const kept = new std::vector<std::unique_ptr<char[]>>;  // never destroyed, as the state
  const char* published = gPublishedPath.load();
  if (path.IsEmpty() || (published != nullptr && path == published)) {
    if (path.IsEmpty()) gPublishedPath.store(nullptr);
    return;
  }
  const auto size = static_cast<std::size_t>(path.ByteLength());
  auto copy = std::make_unique<char[]>(size + 1);
  std::memcpy(copy.get(), path.CStr(), size + 1);
  gPublishedPath.store(copy.get());
  kept->push_back(std::move(copy));
}

// Never destroyed: objects torn down at exit may still log. The counts still held back are written when
// the program ends.
TDebugLogState& State() {
  static TDebugLogState* const state = [] {
    TDebugLogState* made = new TDebugLogState;
    std::atexit(WriteHeldDebugLogCounts);
    return made;
  }();
  return *state;
}

void LogWithin(const TString& text, int waitMs, bool toStandardError);

// The window back ends below the SDK log through this from the start of the program, and the standard
// streams' count of lines they left out at the end where no reader saw it.
const bool kSinksInstalled = [] {
  winfw::SetBackendLogSink([](const char* line) { DebugLog(line); });
  SetUncountedLinesSink([](const char* line) { LogWithin(line, kStandardStreamStallMs, false); });
  return true;
}();

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

const char* NameAt(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "???";
}

// The number after "__MEMORYMAX__" and one separator character; 0 when absent.
int ParseMemoryCap(const char* argument) {
  const std::size_t prefixLength = std::strlen(kDebugLogMemoryCapPrefix);
  if (std::strlen(argument) <= prefixLength) return 0;
  const long value = std::strtol(argument + prefixLength + 1, nullptr, 10);
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Writes `bytes` at `offset` of the log file, as much of them as the file takes (a full disk may take a
// part, or nothing), and moves state.writeOffset past what went, and no further (state locked). Written
// straight, not through a buffer whose flush may fail after its position has moved on. True when all went.
bool WriteAt(TDebugLogState& state, int descriptor, const TString& bytes, long offset) {
  const auto size = static_cast<std::size_t>(bytes.ByteLength());
  std::size_t went = 0;
  while (went < size) {
    const ssize_t count = pwrite(descriptor, bytes.CStr() + went, size - went, offset + static_cast<long>(went));
    if (count > 0) {
      went += static_cast<std::size_t>(count);
    } else if (!(count < 0 && errno == EINTR)) {
      break;
    }
  }
  if (went > 0) {
    state.writeOffset = offset + static_cast<long>(went);
    state.lineCut = bytes.CStr()[went - 1] != '\n';
  }
  return went == size;
}

void WriteToFile(TDebugLogState& state, const TString& text, std::uint64_t textId);

// Never waits on a reader (sys/os/standard_streams): a full pipe leaves lines out of standard error,
// counted, while the file still gets every one (state locked). A reader that has gone is said once, in the
// file.
void WriteToStandardError(TDebugLogState& state, const TString& text) {
  const TLineFate fate =
      WriteStandardLine(TStandardStream::kError, text.CStr(), static_cast<std::size_t>(text.ByteLength()));
  if (fate == TLineFate::kWentAway) {
    WriteToFile(state, "Standard error went away (its reader closed it): log lines go to this file alone", 0);
  }
}

// Makes the file at state.path, with the kept lines in it, and names it on standard error (state
// locked). When it cannot be made, says so once with the system's reason, and the log has no file: the
// kept lines stay kept for a later folder. Standard error is written to only once the file stands, so
// that what it says of itself (its reader gone) lands after the kept lines, not under them.
void StartFile(TDebugLogState& state, int folderError) {
  std::string refusal;
  const int descriptor =
      folderError == 0 ? OpenRegularFile(state.path.CStr(), O_WRONLY | O_CREAT | O_TRUNC, 0666, &refusal) : -1;
  if (descriptor < 0) {
    const TString reason = folderError != 0
                               ? TString::Format("its folder cannot be made (%s)", std::strerror(folderError))
                               : TString(refusal.c_str());
    const TString line = TString::Format("The debug log %s cannot be written: %s; log lines go to standard error only",
                                         state.path, reason);
    state.path = TString();
    state.unwritable = true;
    WriteToStandardError(state, line);
    state.lastStandardErrorText = 0;
    return;
  }
  state.writeOffset = 0;
  state.lineCut = false;
  WriteAt(state, descriptor, state.pending, 0);
  close(descriptor);
  state.pending = TString();
  WriteToStandardError(state, TString::Format("Debug log: %s", state.path));
  state.lastStandardErrorText = 0;
}

}  // namespace

TString FormatDebugLogTime(const std::tm& time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return TString::Printf("%s %s %02d %02d:%02d:%02d %d", NameAt(kDays, 7, time.tm_wday),
                         NameAt(kMonths, 12, time.tm_mon), time.tm_mday, time.tm_hour, time.tm_min,
                         time.tm_sec, time.tm_year + 1900);
}

namespace {

// Writes one line to the file, or keeps it for the file (state locked); `textId` is the text it stands for
// (0 for none).
void WriteToFile(TDebugLogState& state, const TString& text, std::uint64_t textId) {
  state.lastFileText = 0;
  const std::tm now = state.clock ? state.clock() : LocalTimeNow();
  TString line = FormatDebugLogTime(now);
  line += ": ";
  line += text;
  line += "\n";
  if (state.path.IsEmpty()) {
    if (!state.unwritable && state.pending.ByteLength() + line.ByteLength() <= kDebugLogPendingLimit) {
      state.pending += line;
      state.lastFileText = textId;
    }
    return;
  }
  const int descriptor = OpenRegularFile(state.path.CStr(), O_WRONLY | O_CREAT, 0666, nullptr);
  if (descriptor < 0) return;
  // A file deleted or cut short behind the log's back goes on at its end, not past it, where the gap would
  // read as zero bytes.
  struct stat info {};
  if (fstat(descriptor, &info) == 0 && info.st_size < state.writeOffset) {
    state.writeOffset = static_cast<long>(info.st_size);
    state.lineCut = state.lineCut && info.st_size > 0;
  }
  const bool wraps = state.writeOffset > kDebugLogWrapLimit;
  TString bytes = wraps ? TString(kDebugLogWrapBanner) : TString(state.lineCut ? "\n" : "");
  bytes += line;
  if (WriteAt(state, descriptor, bytes, wraps ? kDebugLogWrapOffset : state.writeOffset)) state.lastFileText = textId;
  close(descriptor);
}

TString FirstLine(const TString& text) {
  const int end = text.Find('\n');
  return end < 0 ? text : text.Substring(0, end);
}

// Whether `nowMs` is at most kDebugLogRepeatMs after `thenMs` (and not before it: a test's clock may go
// back).
bool Within(int nowMs, int thenMs) {
  const int since = TimeDiff(nowMs, thenMs);
  return since >= 0 && since <= kDebugLogRepeatMs;
}

// Whether the next line written to the file follows the last one, on which a count may lean.
bool FileLineFollows(const TDebugLogState& state, std::uint64_t id) {
  const bool wraps = state.path.NotEmpty() && state.writeOffset > kDebugLogWrapLimit;
  return state.lastFileText == id && !wraps;
}

// Writes the repeats the text has held back, if any (state locked). In each place the count is bare when it
// follows the text or its last count directly, else it names the text.
void WriteHeldCount(TDebugLogState& state, TRecentText& recent, int nowMs) {
  if (recent.repeats == 0) return;
  const TString bare = TString::Format("(repeated %d times)", recent.repeats);
  const TString named = TString::Format("(repeated %d times: %s)", recent.repeats, FirstLine(recent.text));
  WriteToStandardError(state, state.lastStandardErrorText == recent.id ? bare : named);
  state.lastStandardErrorText = recent.id;
  WriteToFile(state, FileLineFollows(state, recent.id) ? bare : named, recent.id);
  recent.repeats = 0;
  recent.lastWrittenMs = nowMs;
}

void WriteHeldCounts(TDebugLogState& state, int nowMs) {
  for (TRecentText& recent : state.recent) WriteHeldCount(state, recent, nowMs);
}

// A text logged again within kDebugLogRepeatMs of its last time (an error every frame, or two that
// alternate) is counted, not written; this holds for each of the last kDebugLogRecentTexts texts. A
// burst's count is written once a second while it goes on, before the next line written in full, and at
// the first line logged once the burst is over. A file-only line (the frame rate) takes no part: it is
// written as it comes and ends no burst.
void LogLocked(TDebugLogState& state, const TString& text, bool toStandardError) {
  const int nowMs = GetMonotonicMs();
  for (TRecentText& recent : state.recent) {
    if (!Within(nowMs, recent.lastSeenMs)) WriteHeldCount(state, recent, nowMs);
  }
  if (!toStandardError) {
    WriteToFile(state, text, 0);
    return;
  }
  const auto found = std::find_if(state.recent.begin(), state.recent.end(),
                                  [&](const TRecentText& recent) { return recent.text == text; });
  if (found != state.recent.end() && Within(nowMs, found->lastSeenMs)) {
    ++found->repeats;
    found->lastSeenMs = nowMs;
    if (!Within(nowMs, found->lastWrittenMs)) WriteHeldCount(state, *found, nowMs);
    std::rotate(found, found + 1, state.recent.end());
    return;
  }
  // Every count held goes before a line written in full, so the log keeps the order things happened in;
  // the text that leaves the table then holds none.
  WriteHeldCounts(state, nowMs);
  if (found != state.recent.end()) {
    state.recent.erase(found);
  } else if (state.recent.size() == static_cast<std::size_t>(kDebugLogRecentTexts)) {
    state.recent.erase(state.recent.begin());
  }
  const std::uint64_t id = state.nextTextId++;
  state.recent.push_back({text, id, nowMs, nowMs, 0});
  WriteToStandardError(state, text);
  state.lastStandardErrorText = id;
  WriteToFile(state, text, id);
}

void LogText(const TString& text, bool toStandardError) {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  LogLocked(state, text, toStandardError);
}

// Appends a line to the end of the file, without the log's lock or its place in the file.
void AppendLineDirectly(const TString& text) {
  const char* path = gPublishedPath.load();
  if (path == nullptr) return;
  const int descriptor = OpenRegularFile(path, O_WRONLY | O_APPEND | O_NONBLOCK, 0666, nullptr);
  if (descriptor < 0) return;
  const TString line = FormatDebugLogTime(LocalTimeNow()) + ": " + text + "\n";
  const ssize_t written = write(descriptor, line.CStr(), static_cast<std::size_t>(line.ByteLength()));
  static_cast<void>(written);  // a last line that does not go has nobody left to tell
  close(descriptor);
}

// Logs `text` waiting waitMs at most for a thread that holds the log (one held where it stands, at the
// end): past that the line goes round the lock, to the end of the file directly.
void LogWithin(const TString& text, int waitMs, bool toStandardError) {
  TDebugLogState& state = State();
  std::unique_lock<TBoundedMutex> lock(state.mutex, std::chrono::milliseconds(waitMs));
  if (lock.owns_lock()) {
    LogLocked(state, text, toStandardError);
    return;
  }
  if (toStandardError) {
    WriteStandardLine(TStandardStream::kError, text.CStr(), static_cast<std::size_t>(text.ByteLength()));
  }
  AppendLineDirectly(text);
}

}  // namespace

void DebugLog(const TString& text) { LogText(text, true); }

void DebugLogLastLine(const TString& text) { LogWithin(text, kDebugLogLastLineWaitMs, true); }

void DebugLogToFileOnly(const TString& text) { LogText(text, false); }

void WriteHeldDebugLogCounts() {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  WriteHeldCounts(state, GetMonotonicMs());
}

TString EscapePercentSigns(const TString& text) {
  TString escaped = text;
  return escaped.Replace("%", "%%", kAll);
}

void SetDebugLogFolder(const char* argument) {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  if (argument && std::strncmp(argument, kDebugLogMemoryCapPrefix,
                               std::strlen(kDebugLogMemoryCapPrefix)) == 0) {
    state.memoryCap = ParseMemoryCap(argument);
    return;
  }
  state.unwritable = false;
  // A count in the new place names its text.
  state.lastFileText = 0;
  if (!argument || !*argument) {
    state.path = TString();
    PublishPath(state.path);
    return;
  }
  int folderError = 0;
  CreateFolderPath(argument, &folderError);
  state.path = TString(argument) + "/" + kDebugLogFileName;
  state.writeOffset = 0;
  StartFile(state, folderError);
  PublishPath(state.path);
}

TString GetDebugLogPath() {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  return state.path;
}

int GetDebugLogMemoryCap() {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  return state.memoryCap;
}

void SetDebugLogClock(TDebugLogClock clock) {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  state.clock = std::move(clock);
}

void ResetDebugLog() {
  TDebugLogState& state = State();
  std::lock_guard<TBoundedMutex> guard(state.mutex);
  state.path = TString();
  PublishPath(state.path);
  state.pending = TString();
  state.unwritable = false;
  state.writeOffset = 0;
  state.lineCut = false;
  state.memoryCap = 0;
  state.clock = nullptr;
  state.recent.clear();
  state.lastFileText = 0;
  state.lastStandardErrorText = 0;
}

}  // namespace TS50
