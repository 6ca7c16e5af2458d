/*
 * Turns key/value state changes into comma-separated metrics lines on disk. Each change first
 * writes the elapsed blocks already due, then either builds a block or updates the recorder's
 * timers and values. Blocks hold value objects that look up their text only when the record is
 * written, so a line shows the recorder's state at that moment. Appending lines and keeping play
 * time across runs both need the recorder's paths, so the data folder must arrive first. Closing
 * down writes the session blocks, the play time and the computer description.
 */
#include "core/app/metrics.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "core/app/clock.h"
#include "core/base/file.h"
#include "core/base/file_disk.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/base/xml_document.h"
#include "sys/os/clock.h"

namespace TS50 {
namespace {

constexpr int kMsPerMinute = 60000;
const TString kElapsedTimePrefix = "elapsed-time";
const TString kBeginElapsedPrefix = "begin-elapsed";
// "begin-elapsed", one separator character, then the minutes.
constexpr int kElapsedMinutesIndex = 14;

// A function-local static is built on first use, so a source can be installed even during static
// initialisation. While it is empty, the system clock is read.
TLocalTimeSource& LocalTimeSource() {
  static TLocalTimeSource source;
  return source;
}


// The text of the description document that "specs" holds or names.
std::string LoadSpecsText(const TString& specs) {
  const char* text = specs.CStr();
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  // The first non-blank character decides: '<' means the setting holds the XML itself, anything
  // else is taken as a file path. Returning from here also drops the leading blanks, since an XML
  // declaration must stand at the very start.
  if (*text == '<') return text;
  std::string contents;
  ReadWholeFile(specs, &contents, kMaxWholeFileBytes);
  return contents;
}

}  // namespace

void SetMetricsLocalTimeSource(TLocalTimeSource source) { LocalTimeSource() = std::move(source); }

std::tm GetMetricsLocalTime() {
  if (LocalTimeSource()) return LocalTimeSource()();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

TString TConstValue::GetText(const TMetricsRecorder& /*recorder*/) const { return text_; }

TString TStatusValue::GetText(const TMetricsRecorder& recorder) const { return recorder.GetValue(key_); }

TString TElapsedTimeValue::GetText(const TMetricsRecorder& recorder) const {
  // Whole seconds, cut off rather than rounded: 61999 ms gives 61.
  return TString::Printf("%d", recorder.GetElapsedMs(timerName_) / 1000);
}

std::vector<TString> TStatusBlock::GetValues(const TMetricsRecorder& recorder) const {
  std::vector<TString> texts;
  texts.reserve(values_.size());
  for (const auto& value : values_) texts.push_back(value->GetText(recorder));
  return texts;
}

// Text starting with a digit and holding no comma stays bare, so 12 is written as 12. Anything
// else is quoted: 3,5 becomes "3,5", and -5 is quoted too because its first character is no digit.
// Inner quotes are doubled, so a"b becomes "a""b".
TString QuoteMetricsValue(const TString& value) {
  TString doubled = value;
  doubled.Replace("\"", "\"\"", kAll);
  const uint32_t first = value.CharAt(0);
  if (first >= '0' && first <= '9' && value.Find(',') < 0) return doubled;
  return "\"" + doubled + "\"";
}

TString FormatMetricsLine(const TString& name, const std::tm& localTime, int playSeconds,
                          const std::vector<TString>& values) {
  TString line = name;
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections. Name Level on 5 March 2024
  // at 14:07:09, after 90 seconds of play and with the value 12, gives
  // Level,05.03.2024,14:07:09,90,12.
  line += TString::Printf(",%02d.%02d.%04d,%02d:%02d:%02d,%d", localTime.tm_mday, localTime.tm_mon + 1,
                          localTime.tm_year + 1900, localTime.tm_hour, localTime.tm_min, localTime.tm_sec,
                          playSeconds);
  for (const TString& value : values) {
    line += ",";
    line += QuoteMetricsValue(value);
  }
  line += "\r\n";
  return line;
}

TMetricsRecorder::TMetricsRecorder() : startTime_(GetPlatformTime()) {}

TString TMetricsRecorder::GetValue(const TString& key) const {
  const auto found = values_.find(key);
  return found != values_.end() ? found->second : TString();
}

void TMetricsRecorder::SetValue(const TString& key, const TString& value) { values_[key] = value; }

// A timer shares its name with the state key that drives it. "0" pauses it and banks the time, a
// value starting with "restart" runs it again from zero, and any other value starts it only if it
// is stopped. Set to "1" at 1000 ms, "0" at 4000 and "1" at 10000, it reads 3000 + 2000 = 5000 at
// 12000.
void TMetricsRecorder::DriveTimer(const TString& key, const TString& value) {
  TTimer& timer = timers_[key];
  const int now = GetPlatformTime();
  if (value == "0") {
    if (timer.running) {
      timer.accumulatedMs = TimeAdd(timer.accumulatedMs, TimeDiff(now, timer.startedAt));
      timer.running = false;
    }
  } else if (value.StartsWith("restart")) {
    timer = TTimer{0, true, now};
  } else if (!timer.running) {
    timer.running = true;
    timer.startedAt = now;
  }
}

// The timer is left stopped at the given time, even if it was running. A later DriveTimer on the
// same name counts on from there.
void TMetricsRecorder::SetTimer(const TString& name, int ms) { timers_[name] = TTimer{ms, false, 0}; }

bool TMetricsRecorder::HasTimer(const TString& name) const { return timers_.count(name) != 0; }

int TMetricsRecorder::GetElapsedMs(const TString& name) const {
  const auto found = timers_.find(name);
  if (found == timers_.end()) return 0;
  const TTimer& timer = found->second;
  return timer.running ? TimeAdd(timer.accumulatedMs, TimeDiff(GetPlatformTime(), timer.startedAt))
                       : timer.accumulatedMs;
}

// Time since this recorder was constructed plus the total read from the time file, so play time
// carries on across runs.
int TMetricsRecorder::GetPlayMs() const { return TimeAdd(TimeDiff(GetPlatformTime(), startTime_), previousPlayMs_); }

// Folder and file name may be set in either order, because each setter rebuilds the output path
// from both parts. The file part carries the leading slash.
void TMetricsRecorder::SetDataFolder(const TString& folder) {
  dataDir_ = folder;
  outputPath_ = dataDir_ + outputFile_;
  timeFilePath_ = dataDir_ + kTimeFileName;
}

void TMetricsRecorder::SetOutputFile(const TString& name) {
  outputFile_ = name.StartsWith("/") ? name : "/" + name;
  outputPath_ = dataDir_ + outputFile_;
}

void TMetricsRecorder::ReadTimeFile() {
  if (!CanWrite()) return;
  TDiskFileData file;
  if (!file.Open(timeFilePath_, kFileRead)) return;
  uint8_t bytes[4] = {};
  const unsigned count = file.Read(bytes, sizeof(bytes));
  // The file holds the milliseconds low byte first: 60 EA 00 00 is 60000. Each byte is widened to
  // unsigned before shifting, since a shift by 24 could overflow a signed int.
  const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                              static_cast<uint32_t>(bytes[2]) << 16 |
                                              static_cast<uint32_t>(bytes[3]) << 24);
  if (count != sizeof(bytes) || stored < 0) {
    DebugLog(TString::Format("Ignoring unreadable play time in '%s'", timeFilePath_));
    return;
  }
  // Assigned, not added, so reading the file again when a second path key arrives does not count
  // the earlier play time twice.
  previousPlayMs_ = stored;
}

void TMetricsRecorder::WriteTimeFile() const {
  if (!CanWrite()) return;
  const uint32_t playMs = static_cast<uint32_t>(GetPlayMs());
  const uint8_t bytes[4] = {static_cast<uint8_t>(playMs), static_cast<uint8_t>(playMs >> 8),
                            static_cast<uint8_t>(playMs >> 16), static_cast<uint8_t>(playMs >> 24)};
  TDiskFileData file;
  if (!file.Open(timeFilePath_, kFileWrite) || file.Write(bytes, sizeof(bytes)) != sizeof(bytes)) {
    DebugLog(TString::Format("Play time could not be written to '%s'", timeFilePath_));
  }
}

void TMetricsRecorder::AppendLine(const TString& name, const std::vector<TString>& values) const {
  if (!CanWrite()) {
    DebugLog(TString::Format("Metrics line '%s' dropped: no data folder yet", name));
    return;
  }
  const TString line = FormatMetricsLine(name, GetMetricsLocalTime(), GetPlayMs() / 1000, values);
  TDiskFileData file;
  if (file.Open(outputPath_, kFileAppend)) file.Write(line.CStr(), static_cast<unsigned>(line.ByteLength()));
}

void TMetricsRecorder::WriteErrorLine(const TString& message) const {
  AppendLine("TForeglanceHandlerError", {message});
}

void TMetricsRecorder::WriteComputerLines() const {
  if (!CanWrite()) return;
  SetSetting("getspecs", dataDir_);
  const TString specs = GetSetting("specs", "");
  if (specs.IsEmpty()) return;
  const std::string text = LoadSpecsText(specs);
  TiXmlDocument document;
  if (!ParseXmlDocument(text.data(), text.size(), &document, "specs")) {
    DebugLog("Computer description could not be read: no computer lines");
    return;
  }
  const TiXmlElement* root = document.RootElement();
  std::vector<TString> names;
  std::vector<TString> texts;
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    names.emplace_back(child->Value());
    // An element without text still adds an empty entry. Both lists must stay the same length, as
    // the nth entry of one line is the name for the nth entry of the other.
    texts.emplace_back(child->GetText() != nullptr ? child->GetText() : "");
  }
  AppendLine("ComputerSpecFields", names);
  AppendLine("ComputerSpecs", texts);
}

bool TMetricsGameStateHandler::OnSetState(const char* key, const char* value) {
  // Runs before the new value is stored, so a block already due records the state as it was before
  // this change.
  WriteDueBlocks();
  const TString name(key);
  const TString text(value);
  if (ConsumeBlockKey(name, text)) return true;
  if (name == "commondatadir") return false;
  if (name == "userdatadir") {
    // The folder must be set before the time file is read, because the file's path is derived from
    // it. Only then may ready_ let due blocks out, as the minutes they wait for include earlier
    // runs.
    recorder_.SetDataFolder(text);
    SetSetting("collectspecs", text);
    recorder_.ReadTimeFile();
    ready_ = true;
  } else if (name == "outputfile") {
    recorder_.SetOutputFile(text);
    recorder_.ReadTimeFile();
    ready_ = true;
  } else if (name.StartsWith(kElapsedTimePrefix)) {
    // The timer's name is what follows the prefix: "elapsed-timeboss" with "5000" sets timer
    // "boss" to 5000 ms. This branch precedes the general one, which would instead drive a timer
    // under the full key.
    recorder_.SetTimer(name.Substring(kElapsedTimePrefix.Length()), text.ToInt());
    recorder_.SetValue(name, text);
  } else {
    recorder_.DriveTimer(name, text);
    recorder_.SetValue(name, text);
  }
  return false;
}

// Returns true when the key belongs to block building and must not reach the timers and values.
// While a block is open or being skipped that holds for every key, unknown ones included.
bool TMetricsGameStateHandler::ConsumeBlockKey(const TString& key, const TString& value) {
  switch (blockState_) {
    case kIdle:
      if (key == "begin-status") {
        blockState_ = kInStatus;
        statusBlock_ = std::make_unique<TStatusBlock>(value);
        current_ = statusBlock_.get();
      } else if (key == "begin-session") {
        blockState_ = kInSession;
        // Beginning a session block again under the same name reopens the existing one, and new
        // entries follow the earlier ones. current_ only points at the block; the map owns it.
        auto& block = sessionBlocks_[value];
        if (!block) block = std::make_unique<TStatusBlock>(value);
        block->SetName(value);
        current_ = block.get();
      } else if (key.StartsWith(kBeginElapsedPrefix)) {
        BeginElapsedBlock(key, value);
      } else {
        return false;
      }
      return true;
    case kSkipping:
      if (key.StartsWith("end-")) blockState_ = kIdle;
      return true;
    default:
      break;
  }
  // In a block.
  if (key.StartsWith("end-")) {
    // Only a status block is written at its end. Session blocks wait for Shutdown and elapsed
    // blocks for their minute.
    if (blockState_ == kInStatus) {
      WriteRecord(*statusBlock_, recorder_);
      statusBlock_.reset();
    }
    blockState_ = kIdle;
    current_ = nullptr;
  } else if (key == "add-state") {
    current_->Add(std::make_shared<TStatusValue>(value));
  } else if (key == "add-timer") {
    current_->Add(std::make_shared<TElapsedTimeValue>(value));
  } else if (key == "add-value") {
    current_->Add(std::make_shared<TConstValue>(value));
  }
  return true;
}

void TMetricsGameStateHandler::BeginElapsedBlock(const TString& key, const TString& name) {
  // A key too short to hold a count reads as 0.
  const int minutes = key.Length() > kElapsedMinutesIndex ? key.ToInt(kElapsedMinutesIndex) : 0;
  if (minutes <= 0) {
    recorder_.WriteErrorLine("Incorrect time value in: " + key);
    blockState_ = kSkipping;
    return;
  }
  // Whole minutes are compared: for a 30-minute block, 1799999 ms counts as 29 and opens it, while
  // 1800000 ms counts as 30 and skips it.
  if (recorder_.GetPlayMs() / kMsPerMinute >= minutes) {
    blockState_ = kSkipping;  // reached in this or an earlier run
    return;
  }
  blockState_ = kInElapsed;
  auto& block = elapsedBlocks_[minutes];
  if (!block) block = std::make_unique<TStatusBlock>(name);
  block->SetName(name);
  current_ = block.get();
}

void TMetricsGameStateHandler::WriteDueBlocks() {
  while (ready_ && !elapsedBlocks_.empty()) {
    const auto first = elapsedBlocks_.begin();
    // The block being filled stays until its end, so no half-built record is
    // written and the block in use is not freed.
    if (first->second.get() == current_) return;
    // Relies on the blocks being ordered by minutes: if the first is not due, no later one is.
    if (recorder_.GetPlayMs() / kMsPerMinute < first->first) return;
    WriteRecord(*first->second, recorder_);
    elapsedBlocks_.erase(first);
  }
}

const char* TMetricsGameStateHandler::FilterGetState(const char* key, const char* value) {
  const TString name(key);
  if (!name.StartsWith(kElapsedTimePrefix)) return value;
  // Milliseconds, right-aligned in 12 characters. The text is kept in answer_ because the caller
  // receives a bare pointer, which the next such query invalidates.
  answer_ = TString::Printf("%12d", recorder_.GetElapsedMs(name.Substring(kElapsedTimePrefix.Length())));
  return answer_.CStr();
}

bool TMetricsGameStateHandler::QueryRestartMode() {
  // The answer is fixed; the call is used as another moment to write blocks that came due without
  // a state change.
  WriteDueBlocks();
  return false;
}

bool TMetricsGameStateHandler::QueryJumpToMenu() {
  WriteDueBlocks();
  return false;
}

bool TMetricsGameStateHandler::QueryMuteGame() {
  WriteDueBlocks();
  return false;
}

bool TMetricsGameStateHandler::QueryPaused() {
  WriteDueBlocks();
  return false;
}

void TMetricsGameStateHandler::Shutdown() {
  for (const auto& [name, block] : sessionBlocks_) WriteRecord(*block, recorder_);
  TGameStateHandler::Shutdown();
}

void TMetricsGameStateHandler::FinishRecording() {
  // Lets an explicit call be followed by the destructor's without writing the closing lines twice.
  if (finished_) return;
  finished_ = true;
  WriteDueBlocks();
  recorder_.WriteTimeFile();
  recorder_.WriteComputerLines();
}

// Finishing has to happen in this destructor: due blocks go through this class's WriteRecord,
// which a base destructor could no longer reach.
TForeglanceHandler::~TForeglanceHandler() { FinishRecording(); }

void TForeglanceHandler::WriteRecord(const TStatusBlock& block, const TMetricsRecorder& recorder) {
  recorder.AppendLine(block.GetName(), block.GetValues(recorder));
}

}  // namespace TS50
