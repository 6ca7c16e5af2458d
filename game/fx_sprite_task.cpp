#include "game/fx_sprite_task.h"

#include <algorithm>
#include <vector>

#include "core/app/clock.h"
#include "core/app/shell_services.h"
#include "game/fx_sprite.h"
#include "sys/os/clock.h"

namespace TS50 {

namespace {

TFxSpriteAnimTask* gInstance = nullptr;

}  // namespace

TFxSpriteAnimTask* TFxSpriteAnimTask::GetInstance() {
  if (gInstance != nullptr) return gInstance;
  TShellServices* shell = TShellServices::Get();
  if (shell == nullptr) return nullptr;
  auto* task = new TFxSpriteAnimTask();
  task->Schedule(kPeriodMs, kFromNow);
  shell->AdoptTask(task);
  return task;
}

TFxSpriteAnimTask* TFxSpriteAnimTask::FindInstance() { return gInstance; }

TFxSpriteAnimTask::TFxSpriteAnimTask() : lastTick_(Now()) { gInstance = this; }

TFxSpriteAnimTask::~TFxSpriteAnimTask() {
  if (gInstance == this) gInstance = nullptr;
}

void TFxSpriteAnimTask::Register(const std::shared_ptr<TFxSprite>& effect) {
  if (effect) effects_.insert(effect);
}

void TFxSpriteAnimTask::UseClock(std::shared_ptr<TClock> clock) {
  if (clock == GetClock()) return;
  SetClock(std::move(clock));
  lastTick_ = Now();
}

bool TFxSpriteAnimTask::Animate() {
  const int now = Now();
  // A clock that went back gives no steps.
  const int elapsed = std::max(TimeDiff(now, lastTick_), 0);
  const int steps = std::min(elapsed / kStepMs, kMaxStepsPerTick);
  lastTick_ = now;
  // Stepping may register new effects (children made by CreateFx): they wait for the next tick.
  const std::vector<std::weak_ptr<TFxSprite>> visits(effects_.begin(), effects_.end());
  for (const std::weak_ptr<TFxSprite>& visit : visits) {
    const std::shared_ptr<TFxSprite> effect = visit.lock();
    if (!effect || effect->IsFinished()) {
      effects_.erase(visit);
      // A dying parent has already cleared the pointer, so only a living one is reached.
      if (effect && effect->GetParent() != nullptr) effect->GetParent()->RemoveChild(effect);
      continue;
    }
    for (int step = 0; step < steps; ++step) effect->Step(kStepMs);
  }
  if (!effects_.empty()) return true;
  // The list deletes the task after this pass; a registration before then must make a new one.
  if (gInstance == this) gInstance = nullptr;
  return false;
}

}  // namespace TS50
