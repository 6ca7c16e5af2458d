// The game's periodic tasks in the platform's main task list: the render task asks for a redraw and the
// game-process task runs the scripts' ProcessGame(), each every 16 ms counted from its last run. Start-up
// creates and adopts them (the render task first, so it runs first in a frame where both are due) and
// shut-down deletes them.
#pragma once

#include "core/app/task.h"
#include "game/singleton.h"

namespace TS50 {

// A task on the platform timer that hands the seconds since its previous run to Update.
class GameTasker : public TAnimTask {
 public:
  static constexpr int kPeriodMs = 16;

  GameTasker() = default;
  // Update with the time since the previous run (since 0 on the first); true.
  bool Animate() override;
  virtual void Update(float /*seconds*/) {}

 private:
  int lastRunTime_ = 0;
};

class RenderTask : public GameTasker, public Morvantic::Core::Singleton<RenderTask> {
 public:
  // Due in 16 ms, then every 16 ms after each run.
  RenderTask();
  // Asks the window manager for a redraw; true.
  bool Animate() override;
};

class GameProcessTask : public GameTasker, public Morvantic::Core::Singleton<GameProcessTask> {
 public:
  // Due in 16 ms, then every 16 ms after each run.
  GameProcessTask();
  // Runs "ProcessGame()" in the window script (an error is logged there and the task goes on); true.
  bool Animate() override;
};

}  // namespace TS50
