/*
 * Puts pause, suspension and kill on top of one voice and its clock. The methods that change these
 * states hold the voice's lock while they call each other and the voice, which takes the same lock
 * again, so that lock must be re-entrant. The owner fields have a separate, plain mutex, held only
 * briefly.
 */
#include "core/sound/sound_instance.h"

#include "core/app/clock.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/sound/sound.h"
#include "core/sound/sound_instance_data.h"
#include "core/sound/sound_manager.h"

namespace TS50 {

TSoundInstance::TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop)
    : loop_(loop), group_(sound->GetGroup()), clock_(TClock::Create()), owner_(sound) {
  if (GetSettingBool("warnondeadsound")) {
    // Only a weak reference stays, so this instance's own owner_ does not keep the sound alive.
    // The name is copied because IsDonePlaying logs it after the sound has gone.
    weakOwner_ = sound;
    ownerName_ = sound->GetName();
    owner_.reset();
  }
  voice_ = std::make_unique<TSoundInstanceData>(clock_, sound->GetDataSource(), sound, loop);
}

TSoundInstance::~TSoundInstance() {
  // The voice stops its buffer before the clock and the owner go.
  voice_.reset();
}

// weak_from_this is empty until a shared pointer owns the instance, so the constructor could not
// do this.
void TSoundInstance::BindData() { voice_->BindInstance(weak_from_this()); }

void TSoundInstance::Play(float fadeIn) {
  TMutexLock lock(voice_->GetLock());
  const TSoundManager* manager = TSoundManager::GetInstance();
  // Suspension is settled first: while it holds, the voice is not started here, and a later
  // Suspend(false) sets it going through SetPaused, without the fade-in.
  Suspend(manager != nullptr && manager->IsSuspended());
  if (!suspended_) voice_->Play(fadeIn);
  paused_ = false;
  clock_->Stop();
  clock_->Start();
}

void TSoundInstance::Kill(float fade) {
  TMutexLock lock(voice_->GetLock());
  // Set at once, even when a fade-out keeps the voice sounding for a while; IsDonePlaying turns
  // true only when the voice itself has finished.
  killed_ = true;
  voice_->Stop(fade);
}

void TSoundInstance::Pause(bool pause, float fade) {
  TMutexLock lock(voice_->GetLock());
  if (killed_) {
    if (pause) Kill(0);
    return;
  }
  if (pause == paused_) return;
  paused_ = pause;
  // Under suspension only the flag changes. Suspend(false) reads it later and resumes the voice
  // only if no pause is set.
  if (suspended_) return;
  voice_->SetPaused(pause, fade);
  if (pause) {
    clock_->Pause();
  } else {
    clock_->Start();
  }
}

void TSoundInstance::Suspend(bool suspend) {
  TMutexLock lock(voice_->GetLock());
  if (killed_) {
    // Cuts short a fade-out still running, which would otherwise be heard during the suspension.
    if (suspend) Kill(0);
    return;
  }
  if (suspend == suspended_) return;
  suspended_ = suspend;
  if (!paused_) voice_->SetPaused(suspend, 0);
  if (suspend) {
    clock_->Pause();
  } else {
    clock_->Start();
  }
}

// The voice takes its lock itself. It also works out a running fade only in its SetVolume, so a
// fade moves on, and ends, only through repeated calls.
void TSoundInstance::SetVolume(float volume) { voice_->SetVolume(volume); }

void TSoundInstance::SetPan(float pan) { voice_->SetPan(pan); }

void TSoundInstance::Update() { voice_->Update(); }

bool TSoundInstance::IsPaused() {
  TMutexLock lock(voice_->GetLock());
  return paused_;
}

bool TSoundInstance::IsSuspended() {
  TMutexLock lock(voice_->GetLock());
  return suspended_;
}

std::shared_ptr<TSound> TSoundInstance::GetOwner() {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  // Works in both modes without reading the setting: a weak pointer that was never set locks to
  // null, and owner_ answers.
  if (auto sound = weakOwner_.lock()) return sound;
  return owner_;
}

void TSoundInstance::SetOwner(const std::shared_ptr<TSound>& sound) {
  const bool weakly = GetSettingBool("warnondeadsound");
  std::lock_guard<std::mutex> lock(ownerMutex_);
  if (weakly) {
    weakOwner_ = sound;
  } else {
    owner_ = sound;
  }
}

int TSoundInstance::GetGroup() {
  const bool weakly = GetSettingBool("warnondeadsound");
  std::lock_guard<std::mutex> lock(ownerMutex_);
  const std::shared_ptr<TSound> sound = weakly ? weakOwner_.lock() : owner_;
  return sound ? sound->GetGroup() : group_;
}

bool TSoundInstance::IsDonePlaying() {
  // A one-shot voice of group 0 skips this test and plays to its end even when its sound is gone.
  // GetGroup locks ownerMutex_ itself, so it must be called before the block below takes it.
  if ((GetGroup() != 0 || loop_) && GetSettingBool("warnondeadsound")) {
    TString name;
    bool released = false;
    {
      std::lock_guard<std::mutex> lock(ownerMutex_);
      released = weakOwner_.expired();
      name = ownerName_;
    }
    if (released) {
      DebugLog(TString::Format("TSoundInstance[%p:%s]::IsDonePlaying() notices no owner - calls Kill.",
                               static_cast<void*>(this), name));
      // ownerMutex_ is already released here, so it is not held while Kill takes the voice lock.
      Kill(0);
      return true;
    }
  }
  return voice_->IsDone();
}

int TSoundInstance::GetTime() {
  TMutexLock lock(voice_->GetLock());
  return clock_->GetTime();
}

}  // namespace TS50
