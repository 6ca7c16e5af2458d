#include "core/base/loader_thread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "core/base/asset.h"
#include "core/base/asset_manager.h"
#include "core/base/log.h"
#include "sys/os/termination.h"

namespace TS50 {

namespace {

constexpr auto kWaitPollInterval = std::chrono::milliseconds(5);

std::atomic<TLoader*> gLoader{nullptr};

// How the loader reaches the renderer. Set at start-up (and by tests); read by
// waiting loads.
struct TRendererHooks {
  std::mutex mutex;
  std::function<bool()> isNullDevice;
  std::function<TMutex*()> deviceLock;
};

TRendererHooks& RendererHooks() {
  static TRendererHooks hooks;
  return hooks;
}

bool IsNullDevice() {
  std::function<bool()> query;
  {
    std::lock_guard<std::mutex> lock(RendererHooks().mutex);
    query = RendererHooks().isNullDevice;
  }
  return query && query();
}

TMutex* DeviceLock() {
  std::function<TMutex*()> query;
  {
    std::lock_guard<std::mutex> lock(RendererHooks().mutex);
    query = RendererHooks().deviceLock;
  }
  return query ? query() : nullptr;
}

bool IsNotLoaded(const TAsset& asset) { return asset.GetLoadState() == TAssetLoadState::kNotLoaded; }

}  // namespace

TLoader::TLoader() {
  gLoader.store(this);
  Start(kPriorityBelowNormal);
}

TLoader::~TLoader() {
  // Run uses this object's members: stop the thread before they go. A pause
  // for a device loss held by this thread would keep it from seeing the stop.
  Stop();
  EndPause(false);
  StopAndWait();
  TLoader* self = this;
  gLoader.compare_exchange_strong(self, nullptr);
}

TLoader* TLoader::GetInstance() { return gLoader.load(); }

void TLoader::SetNullDeviceQuery(std::function<bool()> isNullDevice) {
  std::lock_guard<std::mutex> lock(RendererHooks().mutex);
  RendererHooks().isNullDevice = std::move(isNullDevice);
}

void TLoader::SetDeviceLockQuery(std::function<TMutex*()> deviceLock) {
  std::lock_guard<std::mutex> lock(RendererHooks().mutex);
  RendererHooks().deviceLock = std::move(deviceLock);
}

bool TLoader::IsLoaderThread() const { return loaderThread_.load() == std::this_thread::get_id(); }

bool TLoader::ShouldAbortLoad() {
  // An item someone waits for is loaded for good: the change may be waiting for it itself.
  if (!abortAndRequeue_.load() || !IsLoaderThread() || currentAwaited_.load()) return false;
  // The change may end before the item does; what the item gave up is made by loading it again.
  itemGaveUp_ = true;
  return true;
}

bool TLoader::HasCurrentItemGivenUp() const { return IsLoaderThread() && itemGaveUp_; }

void TLoader::Stop() {
  TThread::Stop();
  // Taken once, so that the loader is either not yet waiting and sees the stop, or woken by it.
  { std::lock_guard<std::mutex> lock(queueLock_); }
  workReady_.notify_all();
}

void TLoader::Run(const std::atomic<bool>& stopRequested) {
  loaderThread_.store(std::this_thread::get_id());
  while (!stopRequested.load()) {
    {
      std::unique_lock<std::mutex> lock(queueLock_);
      workReady_.wait(lock, [&] { return stopRequested.load() || HasWorkLocked(); });
    }
    if (stopRequested.load()) break;
    TMutexLock work(workLock_);
    if (stopRequested.load()) break;
    ProcessNext();
  }
}

void TLoader::ProcessNext() {
  std::shared_ptr<TAsset> item;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    // A device loss may have begun while this thread waited for the work lock.
    if (!HasWorkLocked()) return;
    item = TakeNextLocked();
  }

  const bool load = IsNotLoaded(*item);
  itemGaveUp_ = false;
  const TAssetLoadState result =
      !load ? item->GetLoadState() : (item->DoLoad() ? TAssetLoadState::kLoaded : TAssetLoadState::kFailed);

  std::lock_guard<std::mutex> lock(queueLock_);
  current_.reset();
  const bool awaited = currentAwaited_.exchange(false);
  // What a device loss met may be gone with the device, awaited or not.
  if (itemGaveUp_ || !deviceReady_.load() || (abortAndRequeue_.load() && !awaited)) {
    item->SetLoadState(TAssetLoadState::kNotLoaded);
    if (awaited) {
      urgent_.push_front(std::move(item));
      workReady_.notify_one();
    } else {
      QueueLocked(item, IsChangeInForceLocked());
    }
    return;
  }
  // The state is written together with the decision below, so that a waiting
  // load of this item (which does not queue it while it is in progress) either
  // sees the result or finds the item no longer in progress.
  if (load) item->SetLoadState(result);
  if (IsNotLoaded(*item) && !IsQueuedLocked(item)) {
    // Asked to load again by a waiting load while it was in progress.
    urgent_.push_front(std::move(item));
    workReady_.notify_one();
    return;
  }
  finished_.push_back(std::move(item));
}

void TLoader::Load(const std::shared_ptr<TAsset>& asset, bool wait) {
  if (!asset) return;
  if (!wait || IsLoaderThread()) {
    // The loader cannot wait for itself; the asset loads after the item in progress.
    std::lock_guard<std::mutex> lock(queueLock_);
    QueueLocked(asset, false);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (pausedBy_ == std::this_thread::get_id()) {
      // This thread holds the loader paused for a device loss: waiting would never end.
      QueueLocked(asset, false);
      DebugLog(TString::Format("TLoader::Load: cannot wait for %s while the loader is paused for a device reset; queued",
                               asset->GetClassName()));
      return;
    }
    if (asset == current_) {
      currentAwaited_.store(true);
    } else if (std::find(urgent_.begin(), urgent_.end(), asset) == urgent_.end()) {
      RemovePendingLocked(asset);
      urgent_.push_back(asset);
      workReady_.notify_one();
    }
  }
  WaitUntilLoaded(asset);
}

void TLoader::WaitUntilLoaded(const std::shared_ptr<TAsset>& asset) {
  // Let the loader thread use the device while this thread waits for it.
  std::optional<TMutexReleaser> deviceReleaser;
  if (TMutex* deviceLock = DeviceLock()) deviceReleaser.emplace(*deviceLock);

  // A stopped loader (shut-down) will never finish the asset either. Nor does a request to end wait past
  // its grace on a late loader: the frame loop then ends and shut-down runs in order. The asset is taken
  // back out of the queue then, for the caller uses it as it is (a texture locked, say) and the loader
  // must not load it behind its back; a load of it already in progress is waited for.
  while (IsNotLoaded(*asset) && !IsNullDevice() && IsRunning()) {
    if (PollTermination() == TTerminationStage::kOverdue && Withdraw(asset)) break;
    if (TAssetManager* manager = TAssetManager::GetInstance()) {
      manager->Update();
    } else {
      ReleaseFinished();
    }
    if (!IsNotLoaded(*asset)) break;
    std::this_thread::sleep_for(kWaitPollInterval);
  }
}

bool TLoader::Withdraw(const std::shared_ptr<TAsset>& asset) {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (asset == current_) return false;
  std::erase(urgent_, asset);
  RemovePendingLocked(asset);
  return true;
}

void TLoader::ReleaseOnMainThread(std::shared_ptr<TAsset> asset) {
  std::lock_guard<std::mutex> lock(queueLock_);
  finished_.push_back(std::move(asset));
}

void TLoader::ReleaseFinished() {
  if (IsLoaderThread()) return;
  std::vector<std::shared_ptr<TAsset>> released;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    released.swap(finished_);
  }
  // Dropped outside the queue lock: a destructor may reach the asset manager
  // or queue other loads.
  released.clear();
}

void TLoader::PauseForDeviceLoss() {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (pausedBy_ != std::thread::id()) return;
    pausedBy_ = std::this_thread::get_id();
    deviceReady_.store(false);
  }
  // Outside the queue lock: the work lock comes first in the lock order.
  workLock_.Lock();
}

void TLoader::ResumeAfterDeviceReset() { EndPause(true); }

void TLoader::EndPause(bool deviceReady) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (pausedBy_ != std::this_thread::get_id()) return;
    pausedBy_ = std::thread::id();
    if (deviceReady) {
      deviceReady_.store(true);
      UnparkIfChangeEndedLocked();
      workReady_.notify_all();
    }
  }
  workLock_.Unlock();
}

void TLoader::BeginAbortAndRequeue() {
  std::lock_guard<std::mutex> lock(queueLock_);
  ++abortDepth_;
  abortAndRequeue_.store(true);
}

void TLoader::EndAbortAndRequeue() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (abortDepth_ == 0 || --abortDepth_ > 0) return;
  abortAndRequeue_.store(false);
  UnparkIfChangeEndedLocked();
}

bool TLoader::IsChangeInForceLocked() const { return abortAndRequeue_.load() || !deviceReady_.load(); }

bool TLoader::HasWorkLocked() const {
  // Nothing is taken while the device is lost: it would only come back.
  return deviceReady_.load() && (!urgent_.empty() || pending_.size() > parkedCount_);
}

std::shared_ptr<TAsset> TLoader::TakeNextLocked() {
  if (!urgent_.empty()) {
    current_ = std::move(urgent_.front());
    urgent_.pop_front();
    currentAwaited_.store(true);
    return current_;
  }
  const auto next = std::find_if(pending_.begin(), pending_.end(), [](const TQueued& queued) { return !queued.parked; });
  current_ = std::move(next->asset);
  pending_.erase(next);
  currentAwaited_.store(false);
  return current_;
}

void TLoader::QueueLocked(const std::shared_ptr<TAsset>& asset, bool parked) {
  pending_.push_back({asset, parked});
  if (parked) {
    ++parkedCount_;
  } else {
    workReady_.notify_one();
  }
}

void TLoader::RemovePendingLocked(const std::shared_ptr<TAsset>& asset) {
  std::erase_if(pending_, [&](const TQueued& queued) {
    if (queued.asset != asset) return false;
    if (queued.parked) --parkedCount_;
    return true;
  });
}

void TLoader::UnparkIfChangeEndedLocked() {
  if (IsChangeInForceLocked() || parkedCount_ == 0) return;
  for (TQueued& queued : pending_) queued.parked = false;
  parkedCount_ = 0;
  workReady_.notify_all();
}

bool TLoader::IsQueuedLocked(const std::shared_ptr<TAsset>& asset) const {
  return std::find(urgent_.begin(), urgent_.end(), asset) != urgent_.end() ||
         std::find_if(pending_.begin(), pending_.end(), [&](const TQueued& queued) { return queued.asset == asset; }) !=
             pending_.end();
}

}  // namespace TS50
