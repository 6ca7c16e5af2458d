#include "core/base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "sys/os/clock.h"
#include "sys/os/data_folders.h"
#include "sys/os/regular_file.h"
#include "sys/window/backend_log.h"

namespace TS50 {

namespace {

struct TDebugLogState {
  std::mutex mutex;
  TString path;
  // Whole lines logged while no file was open, for the file once it opens.
  TString pending;
  // The last folder set could not take the file: lines reach standard error only, and none are kept.
  bool unwritable = false;
  long writeOffset = 0;
  int memoryCap = 0;
  TDebugLogClock clock;
  // The burst of one text going on: the text, whether it went to standard error, how many times it came
  // again since it or its last repeat count was written there and in the file, and when the last count
  // (or the text) was written. A file-only line amid a burst for standard error writes the file's count
  // first and leaves the burst going, so the two counts can differ.
  TString lastText;
  bool lastToStandardError = false;
  int repeats = 0;
  int fileRepeats = 0;
  int lastWrittenMs = 0;
};

// Never destroyed: objects torn down at exit may still log.
TDebugLogState& State() {
  static TDebugLogState* const state = new TDebugLogState;
  return *state;
}

// The window back ends below the SDK log through this from the start of the program.
const bool kBackendLogInstalled = [] {
  winfw::SetBackendLogSink([](const char* line) { DebugLog(line); });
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

// The log file through stdio's `mode`, only when it is a regular file: a named pipe would hold every line
// up. Null, with *refusal the reason when asked, when it does not open.
std::FILE* OpenLogFile(const char* path, int flags, const char* mode, std::string* refusal = nullptr) {
  const int descriptor = OpenRegularFile(path, flags, 0666, refusal);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, mode);
  if (file == nullptr) close(descriptor);
  return file;
}

std::FILE* OpenForWriting(const char* path) {
  if (std::FILE* file = OpenLogFile(path, O_RDWR, "r+")) return file;
  return OpenLogFile(path, O_WRONLY | O_CREAT | O_TRUNC, "w");
}

void WriteToStandardError(const TString& text) {
  std::fwrite(text.CStr(), 1, static_cast<std::size_t>(text.ByteLength()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Makes the file at state.path, with the kept lines in it, and names it on standard error (state
// locked). When it cannot be made, says so once with the system's reason, and the log has no file: the
// kept lines stay kept for a later folder.
void StartFile(TDebugLogState& state, int folderError) {
  std::string refusal;
  std::FILE* file =
      folderError == 0 ? OpenLogFile(state.path.CStr(), O_WRONLY | O_CREAT | O_TRUNC, "w", &refusal) : nullptr;
  if (file == nullptr) {
    const TString reason = folderError != 0
                               ? TString::Format("its folder cannot be made (%s)", std::strerror(folderError))
                               : TString(refusal.c_str());
    WriteToStandardError(TString::Format("The debug log %s cannot be written: %s; log lines go to standard error only",
                                         state.path, reason));
    state.path = TString();
    state.unwritable = true;
    return;
  }
  WriteToStandardError(TString::Format("Debug log: %s", state.path));
  std::fwrite(state.pending.CStr(), 1, static_cast<std::size_t>(state.pending.ByteLength()), file);
  const long end = std::ftell(file);
  state.writeOffset = end >= 0 ? end : 0;
  std::fclose(file);
  state.pending = TString();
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

// Writes one line to the file, or keeps it for the file (state locked).
void WriteToFile(TDebugLogState& state, const TString& text) {
  const std::tm now = state.clock ? state.clock() : LocalTimeNow();
  TString line = FormatDebugLogTime(now);
  line += ": ";
  line += text;
  line += "\n";
  if (state.path.IsEmpty()) {
    if (!state.unwritable && state.pending.ByteLength() + line.ByteLength() <= kDebugLogPendingLimit) {
      state.pending += line;
    }
    return;
  }
  std::FILE* file = OpenForWriting(state.path.CStr());
  if (!file) return;

  if (state.writeOffset <= kDebugLogWrapLimit) {
    std::fseek(file, state.writeOffset, SEEK_SET);
  } else {
    std::fseek(file, kDebugLogWrapOffset, SEEK_SET);
    std::fputs(kDebugLogWrapBanner, file);
  }
  std::fwrite(line.CStr(), 1, static_cast<std::size_t>(line.ByteLength()), file);
  const long end = std::ftell(file);
  if (end >= 0) state.writeOffset = end;
  std::fclose(file);
}

TString RepeatCount(int repeats) { return TString::Format("(repeated %d times)", repeats); }

// What is left of the burst's counts, each where it is due (state locked).
void WriteRepeatCounts(TDebugLogState& state, int nowMs) {
  if (state.lastToStandardError && state.repeats > 0) WriteToStandardError(RepeatCount(state.repeats));
  if (state.fileRepeats > 0) WriteToFile(state, RepeatCount(state.fileRepeats));
  state.repeats = 0;
  state.fileRepeats = 0;
  state.lastWrittenMs = nowMs;
}

// A text logged again and again (every frame, say) is written once; while the burst goes on, a count of
// its repeats follows at most once a second, and the next other text first writes what is left of it. A
// file-only line (the once-a-second frame rate) does not end a burst for standard error: the file gets
// the count so far before it, and the burst goes on in both.
void LogText(const TString& text, bool toStandardError) {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  const int nowMs = GetMonotonicMs();
  if (text == state.lastText && toStandardError == state.lastToStandardError) {
    if (toStandardError) ++state.repeats;
    ++state.fileRepeats;
    if (TimeDiff(nowMs, state.lastWrittenMs) >= kDebugLogRepeatReportMs) WriteRepeatCounts(state, nowMs);
    return;
  }
  if (!toStandardError && state.lastToStandardError && state.lastText.NotEmpty()) {
    if (state.fileRepeats > 0) WriteToFile(state, RepeatCount(state.fileRepeats));
    state.fileRepeats = 0;
    WriteToFile(state, text);
    return;
  }
  WriteRepeatCounts(state, nowMs);
  state.lastText = text;
  state.lastToStandardError = toStandardError;
  if (toStandardError) WriteToStandardError(text);
  WriteToFile(state, text);
}

}  // namespace

void DebugLog(const TString& text) { LogText(text, true); }

void DebugLogToFileOnly(const TString& text) { LogText(text, false); }

TString EscapePercentSigns(const TString& text) {
  TString escaped = text;
  return escaped.Replace("%", "%%", kAll);
}

void SetDebugLogFolder(const char* argument) {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (argument && std::strncmp(argument, kDebugLogMemoryCapPrefix,
                               std::strlen(kDebugLogMemoryCapPrefix)) == 0) {
    state.memoryCap = ParseMemoryCap(argument);
    return;
  }
  state.unwritable = false;
  if (!argument || !*argument) {
    state.path = TString();
    return;
  }
  int folderError = 0;
  CreateFolderPath(argument, &folderError);
  state.path = TString(argument) + "/" + kDebugLogFileName;
  state.writeOffset = 0;
  StartFile(state, folderError);
}

TString GetDebugLogPath() {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.path;
}

int GetDebugLogMemoryCap() {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.memoryCap;
}

void SetDebugLogClock(TDebugLogClock clock) {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.clock = std::move(clock);
}

void ResetDebugLog() {
  TDebugLogState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.path = TString();
  state.pending = TString();
  state.unwritable = false;
  state.writeOffset = 0;
  state.memoryCap = 0;
  state.clock = nullptr;
  state.lastText = TString();
  state.repeats = 0;
  state.fileRepeats = 0;
}

}  // namespace TS50
