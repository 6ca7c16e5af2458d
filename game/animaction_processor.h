// The task that advances every started animaction on its own pausable clock and applies the changes to
// the windows. Runs are addressed by their index and fetched again after every Lua callback: a callback
// may start runs (the list may grow and move) or stop them (they are only marked during a pass and leave
// the list at its end).
#pragma once

#include <memory>
#include <vector>

#include "core/app/task.h"
#include "game/animaction.h"
#include "game/singleton.h"

namespace TS50 {

class TClock;
class TWindow;

struct AnimactionRun {
  // Not owned; cleared when the window is destroyed, after which the run applies nothing (a looping
  // run ends then).
  TWindow* window = nullptr;
  Animaction definition;
  AnimactionPair position;
  AnimactionPair baseSize;
  AnimactionPair scale{1, 1};
  AnimactionPair sizeChange;
  double rotation = 0;
  // The window's angle when the run started (play-field items): every key and loop cycle turns from it.
  float startAngle = 0;
  size_t keyIndex = 0;
  // The part of the next pass's time that went by before the run was added: not the run's.
  double secondsBeforeStart = 0;
  bool stopped = false;
  bool finished = false;
  bool starting = true;
  bool loop = false;
};

class AnimactionProcessor : public TAnimTask, public Morvantic::Core::Singleton<AnimactionProcessor> {
 public:
  static constexpr size_t kReservedRuns = 1024;
  static constexpr int kPeriodMs = 16;
  // Loop cycles one pass may run through.
  static constexpr int kMaxCyclesPerPass = 1000;

  AnimactionProcessor();
  ~AnimactionProcessor() override;

  bool Animate() override;
  // Advances every run by `seconds` and applies the changes.
  void Evaluate(double seconds);

  // False for a unique definition while the same window (two null windows count as the same) runs one
  // of the same name.
  bool CanStart(const TWindow* window, const Animaction& definition) const;
  void Add(TWindow* window, Animaction definition);
  // Marks finished every run of that animaction on a window of that name.
  void Stop(const TString& animactionName, const TString& windowName);
  void StopEveryRun();
  // A paused processor neither advances nor fires callbacks; on resume no paused time has passed.
  void SetPaused(bool paused);
  // Forgets a dying window: its runs go on without one, but for looping runs, which would never end:
  // they end as AnimactionStop ends them, without a callback.
  void ForgetWindow(const TWindow* window);

  size_t GetRunCount() const { return runs_.size(); }
  const AnimactionRun& GetRun(size_t index) const { return runs_[index]; }
  const std::shared_ptr<TClock>& GetAnimactionClock() const { return clock_; }

 private:
  struct PassChanges {
    bool position = false;
    bool rotation = false;
    bool scale = false;
    bool size = false;
    TVec2 pivot;
  };

  void RemoveEnded();
  void AdvanceRun(size_t index, double seconds);
  void Accumulate(size_t index, const AnimactionDelta& delta, PassChanges* changes);
  // The key becomes current: its target starts from the run's position, its angle from the run's.
  void StartKey(size_t index);
  void FireOnStart(size_t index);
  void FireOnEnd(size_t index);
  void Apply(size_t index, const PassChanges& changes);

  std::shared_ptr<TClock> clock_;
  std::vector<AnimactionRun> runs_;
  unsigned lastRunTime_ = 0;
  // While a pass runs, stopping only marks runs; removal waits for the pass to end.
  bool inPass_ = false;
};

}  // namespace TS50
