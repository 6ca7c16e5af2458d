/*
 * Keeps the set of live voices and drives them from a background thread. A tick takes the
 * manager's lock, drops the voices that are done, then gives the others their volume and a refill.
 * Events that a refill posts are queued under the same lock, and the main thread later hands them
 * to listeners with the lock released. The lock is recursive, so methods that hold it can call
 * others that take it.
 */
#include "core/sound/sound_manager.h"

#include <chrono>
#include "core/app/shell_services.h"
#include "core/sound/sound_instance.h"
#include "sys/audio/null/manual_sink.h"

namespace TS50 {
namespace {

TSoundManager* gSoundManager = nullptr;

}  // namespace

TSoundThread::~TSoundThread() { StopAndWait(); }

void TSoundThread::Stop() {
  {
    // Under the lock, so the stop cannot fall between the thread's check of the flag and its wait.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    TThread::Stop();
  }
  wake_.notify_all();
}

void TSoundThread::Run(const std::atomic<bool>& stopRequested) {
  while (true) {
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      // The predicate is checked before waiting too, so a stop asked for during an update ends the
      // loop at once. A timeout returns false and leads to a tick, so the period is 30 ms plus the
      // time the update took.
      if (wake_.wait_for(lock, std::chrono::milliseconds(kTickMs), [&] { return stopRequested.load(); })) return;
    }
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->Update();
  }
}

TSoundManager::TSoundManager(std::shared_ptr<audio::ManualSink> steppedSink) {
  gSoundManager = this;
  const bool stepped = steppedSink != nullptr;
  data_ = std::make_unique<TSoundManagerData>(std::move(steppedSink));
  if (stepped) return;
  thread_ = std::make_unique<TSoundThread>();
  // Started last, so that the first tick finds the singleton and the device in place.
  thread_->Start(0);
}

TSoundManager::~TSoundManager() {
  // The thread goes first, so no tick reaches a manager being taken apart; the voices give their
  // buffers back before the device goes.
  thread_.reset();
  KillGroup(-1);
  {
    TMutexLock lock(lock_);
    // Queued events hold their voices by shared pointer, so they are dropped here too, before the
    // device goes.
    notifications_.clear();
    live_.clear();
  }
  data_.reset();
  gSoundManager = nullptr;
}

TSoundManager* TSoundManager::GetInstance() { return gSoundManager; }

void TSoundManager::AddInstance(const std::shared_ptr<TSoundInstance>& instance) {
  TMutexLock lock(lock_);
  live_.insert(instance);
}

void TSoundManager::KillGroup(int group) {
  TMutexLock lock(lock_);
  for (auto entry = live_.begin(); entry != live_.end();) {
    const std::shared_ptr<TSoundInstance>& instance = *entry;
    if (instance && (group == -1 || instance->GetGroup() == group)) {
      instance->Kill(0);
      entry = live_.erase(entry);
    } else {
      ++entry;
    }
  }
}

size_t TSoundManager::GetLiveCount() {
  TMutexLock lock(lock_);
  return live_.size();
}

void TSoundManager::SuspendAll(bool suspend) {
  if (suspend == suspended_.load()) return;
  suspended_.store(suspend);
  TMutexLock lock(lock_);
  for (const auto& instance : live_) {
    if (instance) instance->Suspend(suspend);
  }
}

float TSoundManager::GetGroupVolume(int group) const {
  const float master = masterVolume_.load();
  const auto entry = group == -1 ? groupVolumes_.end() : groupVolumes_.find(group);
  return entry == groupVolumes_.end() ? master : master * entry->second;
}

float TSoundManager::GetOwnGroupVolume(int group) const {
  const auto entry = group == -1 ? groupVolumes_.end() : groupVolumes_.find(group);
  return entry == groupVolumes_.end() ? 1.0f : entry->second;
}

float TSoundManager::GetEffectiveVolume(int group) {
  TMutexLock lock(lock_);
  const auto entry = groupVolumes_.find(group);
  return entry == groupVolumes_.end() ? masterVolume_.load() : masterVolume_.load() * entry->second;
}

void TSoundManager::SetMasterVolume(float volume) {
  masterVolume_.store(volume);
  ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float volume) {
  {
    TMutexLock lock(lock_);
    groupVolumes_[group] = volume;
  }
  ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  TMutexLock lock(lock_);
  for (const auto& instance : live_) {
    if (instance) instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
  }
}

void TSoundManager::Update() {
  // The whole tick runs under one acquisition of the lock.
  TMutexLock lock(lock_);
  // Counted at the start, so a waiter can see the new number while the tick's work is still going
  // on.
  ticks_.fetch_add(1);
  for (auto entry = live_.begin(); entry != live_.end();) {
    const std::shared_ptr<TSoundInstance>& instance = *entry;
    if (!instance) {
      ++entry;
    } else if (instance->IsDonePlaying()) {
      entry = live_.erase(entry);
    } else {
      // The volume goes before the refill because it advances the fade, which may stop or pause
      // the voice. A voice that ends here stays in the set until the next tick finds it done.
      instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
      instance->Update();
      ++entry;
    }
  }
}

void TSoundManager::ReassignOwner(const std::shared_ptr<TSoundInstance>& instance,
                                  const std::shared_ptr<TSound>& sound) {
  if (instance) instance->SetOwner(sound);
}

void TSoundManager::PostNotification(const TSoundNotification& notification) {
  // A refill posts while Update already holds this lock, so taking it again under the voice's lock
  // keeps to the order manager first, voice second.
  TMutexLock lock(lock_);
  notifications_.push_back(notification);
}

void TSoundManager::ProcessNotifications() {
  if (++frameCalls_ % 2 == 0) DispatchNotifications();
}

void TSoundManager::DispatchNotifications() {
  lock_.Lock();
  // The count is fixed before the loop, so events put back or posted meanwhile wait for the next
  // dispatch; otherwise an end event whose time has not come would go round until it had. The
  // empty check covers a queue that shrinks while the lock is released.
  const size_t queued = notifications_.size();
  for (size_t i = 0; i < queued && !notifications_.empty(); ++i) {
    TSoundNotification notification = std::move(notifications_.front());
    notifications_.pop_front();
    lock_.Unlock();
    bool putBack = false;
    const std::shared_ptr<TSoundInstance>& instance = notification.instance;
    if (instance && notification.listener != nullptr && instance->GetOwner()) {
      if (notification.position == 0) {
        notification.listener->OnNextSource(instance);
      } else if (notification.position > static_cast<uint32_t>(instance->GetTime())) {
        // An end event at 1500 with the voice at 1200 ms goes back; from 1500 on it is delivered.
        putBack = true;
      } else {
        notification.listener->OnSoundEnded(instance);
      }
    }
    // A delivered notification lets its voice go outside the lock: it may be the last holder.
    if (!putBack) notification = {};
    lock_.Lock();
    if (putBack) notifications_.push_back(std::move(notification));
  }
  lock_.Unlock();
}

void CloseAllSoundObjects() {}

}  // namespace TS50
