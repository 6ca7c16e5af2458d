#include "core/app/clock.h"

#include "core/app/portal_bridge.h"
#include "core/app/shell_services.h"
#include "sys/os/clock.h"

namespace TS50 {

int GetPlatformTime() {
  // Scripts read the shell's timer ("GetTimer") and hand its values to tasks: both must count from the
  // same origin. Without a shell (tests, tools) the monotonic clock stands in.
  if (const TShellServices* shell = TShellServices::Get()) return shell->GetTimer();
  return TimeDiff(GetMonotonicMs(), PortalGetPausedTotal());
}

std::shared_ptr<TClock> TClock::Create() { return std::shared_ptr<TClock>(new TClock()); }

TClassId TClock::ClassId() { return reinterpret_cast<TClassId>(&TClock::ClassId); }

int TClock::RunningTime() const {
  return TimeDiff(TimeAdd(base_, TimeDiff(GetPlatformTime(), startStamp_)), pausedTotal_);
}

void TClock::Start() {
  if (!paused_) return;
  paused_ = false;
  if (!started_) {
    started_ = true;
    SetTime(0);
  } else {
    pausedTotal_ = TimeAdd(pausedTotal_, TimeDiff(RunningTime(), frozen_));
  }
}

bool TClock::Pause() {
  if (paused_) return true;
  frozen_ = GetTime();
  paused_ = true;
  return false;
}

void TClock::Stop() {
  SetTime(0);
  paused_ = true;
}

int TClock::GetTime() const { return paused_ ? frozen_ : RunningTime(); }

void TClock::SetTime(int ms) {
  startStamp_ = GetPlatformTime();
  base_ = frozen_ = ms;
  pausedTotal_ = 0;
}

}  // namespace TS50
