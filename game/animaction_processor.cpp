/*
 * Drives the started animactions: a tick becomes a number of seconds, which every run in the list
 * then spends on its keys. Time one key leaves over flows into the next, so a late tick still ends
 * where several prompt ones would. Changes add up in the run's own totals, and the window is
 * written from those totals at the end of the run's turn. Lua callbacks fire in between and may
 * start or stop runs, so while a pass is on, ended runs are only marked and the indices hold.
 */
#include "game/animaction_processor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app/clock.h"
#include "core/app/lua_stack.h"
#include "core/window/window.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/animaction_lua.h"
#include "game/game_item.h"

namespace TS50 {
namespace {

// Steps of eased progress add up to a hair under the whole: a move of 100 pixels must not end at 99.
constexpr double kPixelTolerance = 1e-6;

// The tolerance turns 99.9999999 into 100; a real fraction still goes down, so -2.5 becomes -3.
int FloorToPixel(double value) { return LuaNumberToInt(std::floor(value + kPixelTolerance)); }

int TruncateToPixel(double value) {
  return LuaNumberToInt(std::trunc(value + (value < 0 ? -kPixelTolerance : kPixelTolerance)));
}

TWindowScript* WindowScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

}  // namespace

AnimactionProcessor::AnimactionProcessor() : clock_(TClock::Create()) {
  SetClock(clock_);
  clock_->Stop();
  clock_->Start();
  Schedule(kPeriodMs, kFromNow);
  // Taken once the clock runs, so the first pass measures its time from here.
  lastRunTime_ = static_cast<unsigned>(Now());
  runs_.reserve(kReservedRuns);
}

AnimactionProcessor::~AnimactionProcessor() { StopEveryRun(); }

bool AnimactionProcessor::Animate() {
  const unsigned now = static_cast<unsigned>(Now());
  // The unsigned difference survives a wrap of the millisecond count: from 4294967290 to 10 is 16
  // ms, or 0.016 s.
  const double seconds = (now - lastRunTime_) * 0.001;
  lastRunTime_ = now;
  Evaluate(seconds);
  return true;
}

bool AnimactionProcessor::CanStart(const TWindow* window, const Animaction& definition) const {
  if ((definition.GetFlags() & Animaction::kUnique) == 0) return true;
  // Runs already marked as ended still count until they are removed, so a unique animaction
  // stopped by a callback can start again once the pass is over.
  return std::none_of(runs_.begin(), runs_.end(), [&](const AnimactionRun& run) {
    return run.window == window && run.definition.GetName() == definition.GetName();
  });
}

void AnimactionProcessor::Add(TWindow* window, Animaction definition) {
  AnimactionRun run;
  run.window = window;
  run.loop = (definition.GetFlags() & Animaction::kLoop) != 0;
  run.definition = std::move(definition);
  // With the last pass at 1000 ms, a run added at 1010 notes 0.010 s; the pass at 1016 brings
  // 0.016 s, of which the run gets 0.006.
  run.secondsBeforeStart = (static_cast<unsigned>(Now()) - lastRunTime_) * 0.001;
  if (window != nullptr) {
    // Position and size are captured now, not when the first key starts; later writes to the
    // window are computed from these values.
    const TRect& rect = window->GetRect();
    run.position = {static_cast<double>(rect.left), static_cast<double>(rect.top)};
    run.baseSize = {static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)};
  }
  runs_.push_back(std::move(run));
}

void AnimactionProcessor::Stop(const TString& animactionName, const TString& windowName) {
  for (AnimactionRun& run : runs_) {
    if (run.window != nullptr && run.window->GetName() == windowName && run.definition.GetName() == animactionName) {
      // Marked finished rather than stopped: what this pass has already added up is still applied,
      // while Apply drops the changes of a stopped run.
      run.finished = true;
    }
  }
  if (!inPass_) RemoveEnded();
}

void AnimactionProcessor::StopEveryRun() {
  for (AnimactionRun& run : runs_) run.stopped = true;
  if (!inPass_) RemoveEnded();
}

void AnimactionProcessor::SetPaused(bool paused) {
  if (paused) {
    Unschedule();
    // Holding the clock still keeps lastRunTime_ valid across the pause without adjusting it.
    clock_->Pause();
  } else {
    clock_->Start();
    Schedule(0, kFromNow);
  }
}

// Must be called before the window is deleted, since runs hold a bare pointer that Apply follows.
void AnimactionProcessor::ForgetWindow(const TWindow* window) {
  for (AnimactionRun& run : runs_) {
    if (run.window != window) continue;
    run.window = nullptr;
    if (run.loop) run.finished = true;
  }
  if (!inPass_) RemoveEnded();
}

// Must not run during a pass: erasing shifts the indices in use, and the callback being released
// could be the one that is executing.
void AnimactionProcessor::RemoveEnded() {
  for (AnimactionRun& run : runs_) {
    if (run.stopped || run.finished) run.definition.ReleaseCallbacks();
  }
  std::erase_if(runs_, [](const AnimactionRun& run) { return run.stopped || run.finished; });
}

void AnimactionProcessor::Evaluate(double seconds) {
  RemoveEnded();
  inPass_ = true;
  // Runs started by callbacks of this pass wait for the next one.
  const size_t count = runs_.size();
  for (size_t i = 0; i < count; ++i) AdvanceRun(i, seconds);
  inPass_ = false;
  RemoveEnded();
}

void AnimactionProcessor::AdvanceRun(size_t index, double seconds) {
  // The exchange uses the offset up, so later passes count in full; the clamp covers a pass
  // shorter than the offset.
  seconds = std::max(0.0, seconds - std::exchange(runs_[index].secondsBeforeStart, 0.0));
  if (runs_[index].definition.GetKeyCount() == 0) {
    // Nothing to run: it ends at once rather than holding up the runs behind it.
    runs_[index].finished = true;
    return;
  }
  if (AnimactionLua* lua = AnimactionLua::GetInstance()) lua->SetCurrentItem(runs_[index]);
  {
    // The block ends the reference's life before the callback below can make the list move.
    AnimactionRun& run = runs_[index];
    if (run.finished || run.stopped) return;
    if (run.starting) {
      run.starting = false;
      if (GameItem* item = WindowCast<GameItem>(run.window)) run.startAngle = item->GetAngle();
      StartKey(index);
    }
  }
  FireOnStart(index);

  PassChanges changes;
  double left = seconds;
  // Whether the cycle under way has used time: in an earlier pass, or by shortening what this one has left.
  bool cycleUsedTime = false;
  {
    const AnimactionRun& run = runs_[index];
    cycleUsedTime = run.keyIndex > 0 || run.definition.GetKey(run.keyIndex).GetTimer().elapsed > 0;
  }
  double leftAtCycleStart = left;
  int cycles = 0;
  // Keys of 0.1 s and 0.2 s given 0.15 s: the first returns 0.05, is added up and fires onEnd,
  // then the second takes the 0.05 and returns 0. A key that ends with nothing left over stays
  // current, and its onEnd waits for a later pass.
  for (;;) {
    AnimactionRun* run = &runs_[index];
    AnimactionKey& key = run->definition.GetKey(run->keyIndex);
    left = key.Advance(left);
    if (left <= 0 || run->finished || run->stopped) break;
    Accumulate(index, key.Evaluate(), &changes);
    FireOnEnd(index);
    run = &runs_[index];
    if (run->finished || run->stopped) break;
    if (++run->keyIndex == run->definition.GetKeyCount()) {
      if (!run->loop) {
        run->finished = true;
        break;
      }
      // Clocks and started flags restart but the run's totals stay, so a loop moving 10 pixels a
      // cycle stands at 10, 20, then 30.
      run->definition.ResetKeys();
      run->keyIndex = 0;
      if (left < leftAtCycleStart) cycleUsedTime = true;
      // A cycle that used no time would come round again for ever, and cycles of a few nanoseconds nearly
      // so: the pass ends there, dropping what is left of its time, and the run goes on next pass.
      if (!cycleUsedTime || ++cycles == kMaxCyclesPerPass) {
        StartKey(index);
        FireOnStart(index);
        break;
      }
      cycleUsedTime = false;
      leftAtCycleStart = left;
    }
    // Comes after the ended key's changes were added, because a target segment starts from the
    // run's position.
    StartKey(index);
    FireOnStart(index);
  }

  AnimactionRun& run = runs_[index];
  // A run past its last key has keyIndex equal to the key count, so looking up a current key would
  // read beyond the list.
  if (!run.finished) {
    Accumulate(index, run.definition.GetKey(run.keyIndex).Evaluate(), &changes);
    AnimactionCallbacks& callbacks = run.definition.GetCallbacks(run.keyIndex);
    // Called once a pass, for the key current at its end, and before Apply, so the script still
    // sees the window without this pass's changes.
    if (callbacks.onRun) callbacks.onRun->Call(0);
  }
  Apply(index, changes);
}

void AnimactionProcessor::Accumulate(size_t index, const AnimactionDelta& delta, PassChanges* changes) {
  AnimactionRun& run = runs_[index];
  run.position += delta.move;
  run.rotation += delta.rotation;
  run.scale += delta.scaleChange;
  run.sizeChange += delta.sizeChange;
  run.position += delta.targetMove;
  // The flags gather over the keys passed through, but the pivot is that of the latest key.
  changes->pivot = delta.pivot;
  changes->position |= delta.positionChanged;
  changes->rotation |= delta.rotationChanged;
  changes->scale |= delta.scaleChanged;
  changes->size |= delta.sizeChanged;
}

void AnimactionProcessor::StartKey(size_t index) {
  AnimactionRun& run = runs_[index];
  run.definition.GetKey(run.keyIndex).SetStart(run.position);
}

void AnimactionProcessor::FireOnStart(size_t index) {
  AnimactionRun& run = runs_[index];
  AnimactionCallbacks& callbacks = run.definition.GetCallbacks(run.keyIndex);
  if (!callbacks.onStart || callbacks.started) return;
  // Set before the call, so nothing of the run is touched once the callback has had its chance to
  // change the list.
  callbacks.started = true;
  callbacks.onStart->Call(0);
}

void AnimactionProcessor::FireOnEnd(size_t index) {
  AnimactionRun& run = runs_[index];
  TLuaFunction* onEnd = run.definition.GetCallbacks(run.keyIndex).onEnd.get();
  if (onEnd == nullptr) return;
  TWindowScript* script = WindowScript();
  if (script != nullptr && script->IsYielded()) {
    // The main coroutine waits: the call joins its command queue, or resumes it when it waits for one.
    lua_State* L = script->GetLuaState();
    if (!LuaReserve(L, 1)) return;
    onEnd->Push(L);
    script->InjectFunction();
  } else {
    onEnd->Call(0);
  }
}

// Writes absolute values from the totals, so rounding to pixels does not build up from pass to
// pass.
void AnimactionProcessor::Apply(size_t index, const PassChanges& changes) {
  const AnimactionRun& run = runs_[index];
  if (run.stopped || run.window == nullptr) return;
  TWindow* window = run.window;
  GameItem* item = WindowCast<GameItem>(window);
  if (changes.position) window->MoveTo(FloorToPixel(run.position.x), FloorToPixel(run.position.y));
  if (changes.rotation && item != nullptr) {
    item->SetAngle(LuaNumberToFloat(run.startAngle + run.rotation));
    item->SetPivotOffset(changes.pivot);
  }
  // Scaling keeps the centre in place: 100 wide at x = 40 and scale 1.5 gives width 150 and x =
  // (100 - 150) * 0.5 + 40 = 15, with the centre still at 90.
  if (changes.scale) {
    const int width = FloorToPixel(run.scale.x * run.baseSize.x);
    const int height = FloorToPixel(run.scale.y * run.baseSize.y);
    window->SetSize(width, height);
    if (item != nullptr) item->SetScale(LuaNumberToFloat(run.scale.x), LuaNumberToFloat(run.scale.y));
    window->MoveTo(TruncateToPixel((run.baseSize.x - width) * 0.5 + run.position.x),
                   TruncateToPixel((run.baseSize.y - height) * 0.5 + run.position.y));
  }
  // Comes last and starts from the unscaled base size, so it replaces a size set by scaling in the
  // same pass.
  if (changes.size) {
    window->SetSize(FloorToPixel(run.baseSize.x + run.sizeChange.x), FloorToPixel(run.baseSize.y + run.sizeChange.y));
  }
}

}  // namespace TS50
