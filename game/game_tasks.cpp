/*
 * RenderTask and GameProcessTask replace GameTasker's Animate without calling it, so their runs
 * neither reach Update nor move lastRunTime_.
 */
#include "game/game_tasks.h"

#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "sys/os/clock.h"

namespace TS50 {

bool GameTasker::Animate() {
  const int now = Now();
  // The difference is in milliseconds, so a run 16 ms after the previous one passes 0.016.
  Update(static_cast<float>(TimeDiff(now, lastRunTime_)) / 1000.0f);
  lastRunTime_ = now;
  return true;
}

RenderTask::RenderTask() { Schedule(kPeriodMs, kFromNow); }

bool RenderTask::Animate() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
  return true;
}

GameProcessTask::GameProcessTask() { Schedule(kPeriodMs, kFromNow); }

bool GameProcessTask::Animate() {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr) {
    script->DoLuaString("ProcessGame()");
  }
  return true;
}

}  // namespace TS50
