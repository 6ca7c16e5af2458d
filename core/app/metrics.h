#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/game_state.h"

namespace TS50 {

// The local calendar time of metrics lines and of the posting rule. Tests
// replace it; an empty function restores the real local time.
using TLocalTimeSource = std::function<std::tm()>;
void SetMetricsLocalTimeSource(TLocalTimeSource source);
std::tm GetMetricsLocalTime();

class TMetricsRecorder;

// One value of a record, evaluated when the record is written.
class TGameStateValue {
 public:
  virtual ~TGameStateValue() = default;
  virtual TString GetText(const TMetricsRecorder& recorder) const = 0;
};

// A constant text ("add-value").
class TConstValue : public TGameStateValue {
 public:
  explicit TConstValue(const TString& text) : text_(text) {}
  TString GetText(const TMetricsRecorder& recorder) const override;

 private:
  TString text_;
};

// The current value of a game-state key, "" when it was never set ("add-state").
class TStatusValue : public TGameStateValue {
 public:
  explicit TStatusValue(const TString& key) : key_(key) {}
  TString GetText(const TMetricsRecorder& recorder) const override;

 private:
  TString key_;
};

// A timer's elapsed whole seconds, 0 for a timer that does not exist ("add-timer").
class TElapsedTimeValue : public TGameStateValue {
 public:
  explicit TElapsedTimeValue(const TString& timerName) : timerName_(timerName) {}
  TString GetText(const TMetricsRecorder& recorder) const override;

 private:
  TString timerName_;
};

// A named record and the values it carries, in the order added.
class TStatusBlock {
 public:
  explicit TStatusBlock(const TString& name) : name_(name) {}

  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }
  void Add(std::shared_ptr<TGameStateValue> value) { values_.push_back(std::move(value)); }
  std::vector<TString> GetValues(const TMetricsRecorder& recorder) const;

 private:
  TString name_;
  std::vector<std::shared_ptr<TGameStateValue>> values_;
};

// A value as a metrics line holds it: bare when it begins with a digit and
// has no comma, else in double quotes; every double quote doubled.
TString QuoteMetricsValue(const TString& value);
// One metrics line: name, local date "dd.mm.yyyy", local time "hh:mm:ss", the
// play time in whole seconds, then the quoted values, all joined by commas,
// ending with "\r\n".
TString FormatMetricsLine(const TString& name, const std::tm& localTime, int playSeconds,
                          const std::vector<TString>& values);

// The state a metrics handler records from: the last value of every key,
// a timer per key, the play time of this and earlier runs ("time.dat") and the
// files it writes. Times are platform milliseconds.
class TMetricsRecorder {
 public:
  static constexpr char kDefaultOutputFile[] = "/metrics.txt";
  static constexpr char kTimeFileName[] = "/time.dat";

  TMetricsRecorder();

  TString GetValue(const TString& key) const;
  void SetValue(const TString& key, const TString& value);

  // The timer rule for a key's new value: "0" stops it, a value beginning
  // "restart" runs it from zero, any other value runs it on from its
  // accumulated time.
  void DriveTimer(const TString& key, const TString& value);
  // Replaces a timer by a stopped one holding `ms`.
  void SetTimer(const TString& name, int ms);
  bool HasTimer(const TString& name) const;
  // Accumulated milliseconds, with the running stretch; 0 for no such timer.
  int GetElapsedMs(const TString& name) const;

  // This run's time since the recorder was made plus earlier runs' time.
  int GetPlayMs() const;

  // The folder of the metrics and time files (a real path).
  void SetDataFolder(const TString& folder);
  const TString& GetDataFolder() const { return dataDir_; }
  // The metrics file's name inside the data folder ("/" is put in front).
  void SetOutputFile(const TString& name);
  const TString& GetOutputPath() const { return outputPath_; }
  // Lines and "time.dat" are written only once a data folder is known.
  bool CanWrite() const { return dataDir_.NotEmpty(); }

  // Earlier runs' play time from "time.dat": 4 bytes, little-endian. A
  // missing file leaves it 0; a short or negative one is rejected and logged.
  void ReadTimeFile();
  // Stores the current play time in "time.dat".
  void WriteTimeFile() const;

  // Appends one line to the metrics file.
  void AppendLine(const TString& name, const std::vector<TString>& values) const;
  void WriteErrorLine(const TString& message) const;
  // The computer description: the platform is asked through the setting
  // "getspecs" to name a document in "specs" (XML text, or a virtual file
  // name); its root's children become a "ComputerSpecFields" line (names) and
  // a "ComputerSpecs" line (texts).
  void WriteComputerLines() const;

 private:
  struct TTimer {
    int accumulatedMs = 0;
    bool running = false;
    int startedAt = 0;
  };

  std::map<TString, TString> values_;
  std::map<TString, TTimer> timers_;
  int startTime_;
  int previousPlayMs_ = 0;
  TString dataDir_;
  TString outputFile_ = kDefaultOutputFile;
  TString outputPath_;
  TString timeFilePath_;
};

// A game-state handler that turns the game's state reports into metrics
// records. Scripts describe records with blocks written through the store:
//   "begin-status" / "begin-session" / "begin-elapsed" + one character + minutes
//   (value: the record name), then "add-state", "add-timer", "add-value", then
//   a key beginning "end-".
// A status record is written at its end, session records at shut-down, an
// elapsed record once the play time of all runs reaches its minutes. Keys
// inside a block are consumed: later handlers do not see them. Other keys
// are recorded and drive their timers; "elapsed-time" + name sets a timer.
class TMetricsGameStateHandler : public TGameStateHandler {
 public:
  TMetricsGameStateHandler() = default;

  bool OnSetState(const char* key, const char* value) override;
  // "elapsed-time" + name answers the timer's milliseconds right-aligned in 12
  // characters.
  const char* FilterGetState(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;
  // Writes the session records in name order.
  void Shutdown() override;

  virtual void WriteRecord(const TStatusBlock& block, const TMetricsRecorder& recorder) = 0;

  const TMetricsRecorder& GetRecorder() const { return recorder_; }

 protected:
  // The end of recording: due elapsed records, "time.dat", the computer lines.
  // The most derived destructor calls it while WriteRecord still works.
  void FinishRecording();

 private:
  enum TBlockState { kIdle, kInSession, kInStatus, kInElapsed, kSkipping };

  // The block language; true when it consumed the key.
  bool ConsumeBlockKey(const TString& key, const TString& value);
  void BeginElapsedBlock(const TString& key, const TString& name);
  // Writes and drops the elapsed records whose time has come.
  void WriteDueBlocks();

  TMetricsRecorder recorder_;
  bool ready_ = false;
  bool finished_ = false;
  TBlockState blockState_ = kIdle;
  TStatusBlock* current_ = nullptr;
  std::unique_ptr<TStatusBlock> statusBlock_;
  std::map<TString, std::unique_ptr<TStatusBlock>> sessionBlocks_;
  std::map<int, std::unique_ptr<TStatusBlock>> elapsedBlocks_;
  TString answer_;  // the last FilterGetState answer of its own
};

// The metrics handler the SDK creates: appends each record to the metrics file.
class TForeglanceHandler : public TMetricsGameStateHandler {
 public:
  ~TForeglanceHandler() override;
  void WriteRecord(const TStatusBlock& block, const TMetricsRecorder& recorder) override;
};

}  // namespace TS50
