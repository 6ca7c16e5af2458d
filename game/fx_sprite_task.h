// The one task that advances every effect sprite: each tick (every 15 ms or later) it gives each
// registered effect the whole 12 ms steps elapsed since the last tick, at most four, dropping the rest,
// so a long frame never bursts into more than 48 ms of simulation. Finished effects leave the task and
// their parent sprite. Main thread only: it runs in the platform task list's update pass.
#pragma once

#include <memory>
#include <set>

#include "core/app/task.h"

namespace TS50 {

class TClock;
class TFxSprite;

class TFxSpriteAnimTask : public TAnimTask {
 public:
  static constexpr int kStepMs = 12;
  static constexpr int kMaxStepsPerTick = 4;
  static constexpr int kPeriodMs = 15;

  // The shared task; when there is none, a new one handed to the shell's task list, scheduled every
  // 15 ms from each run. Null when no shell is installed.
  static TFxSpriteAnimTask* GetInstance();
  // The shared task, or null; never makes one.
  static TFxSpriteAnimTask* FindInstance();

  // On the platform time until UseClock gives it a clock.
  TFxSpriteAnimTask();
  ~TFxSpriteAnimTask() override;
  TFxSpriteAnimTask(const TFxSpriteAnimTask&) = delete;
  TFxSpriteAnimTask& operator=(const TFxSpriteAnimTask&) = delete;

  // Adds the effect (held weakly) to those the ticks advance.
  void Register(const std::shared_ptr<TFxSprite>& effect);
  int GetEffectCount() const { return static_cast<int>(effects_.size()); }
  // Moves the task onto that clock (the play field's animation clock); a new clock starts the count of
  // elapsed time afresh, so switching time bases never reads as a jump.
  void UseClock(std::shared_ptr<TClock> clock);

  // One tick; false once no effect is registered (the task list then deletes the task, and the next
  // registration makes a new one).
  bool Animate() override;

 private:
  // By the identity of the shared object: the order of visits carries no meaning.
  std::set<std::weak_ptr<TFxSprite>, std::owner_less<std::weak_ptr<TFxSprite>>> effects_;
  int lastTick_ = 0;
};

}  // namespace TS50
