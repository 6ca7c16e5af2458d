#include "core/sound/sound_manager.h"

#include "core/app/shell_services.h"

namespace TS50 {
namespace {

TSoundManager* gSoundManager = nullptr;

}  // namespace

TSoundThread::~TSoundThread() { StopAndWait(); }

void TSoundThread::Run(const std::atomic<bool>& stopRequested) {
  while (!stopRequested.load()) {
    TShellServices::Sleep(kTickMs);
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->Update();
  }
}

TSoundManager::TSoundManager() {
  gSoundManager = this;
  data_ = std::make_unique<TSoundManagerData>();
  thread_ = std::make_unique<TSoundThread>();
  thread_->Start(0);
}

TSoundManager::~TSoundManager() {
  // The thread goes first, so no tick reaches a manager being taken apart.
  thread_.reset();
  data_.reset();
  gSoundManager = nullptr;
}

TSoundManager* TSoundManager::GetInstance() { return gSoundManager; }

void TSoundManager::SuspendAll(bool suspend) {
  if (suspend == suspended_.load()) return;
  suspended_.store(suspend);
}

float TSoundManager::GetGroupVolume(int group) const {
  const float master = masterVolume_.load();
  const auto entry = group == -1 ? groupVolumes_.end() : groupVolumes_.find(group);
  return entry == groupVolumes_.end() ? master : master * entry->second;
}

float TSoundManager::GetEffectiveVolume(int group) {
  TMutexLock lock(lock_);
  const auto entry = groupVolumes_.find(group);
  return entry == groupVolumes_.end() ? masterVolume_.load() : masterVolume_.load() * entry->second;
}

void TSoundManager::SetMasterVolume(float volume) { masterVolume_.store(volume); }

void TSoundManager::SetGroupVolume(int group, float volume) {
  TMutexLock lock(lock_);
  groupVolumes_[group] = volume;
}

void TSoundManager::Update() {
  // The whole tick runs under one acquisition of the lock; with no voices there is nothing to refill.
  TMutexLock lock(lock_);
}

void CloseAllSoundObjects() {}

}  // namespace TS50
