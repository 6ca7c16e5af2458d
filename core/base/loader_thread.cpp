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
  if (!abortAndRequeue_.load() || !IsLoaderThread()) return false;
  // The change may end before the item does; what the item gave up is made by loading it again.
  itemGaveUp_ = true;
  return true;
}

bool TLoader::HasCurrentItemGivenUp() const { return IsLoaderThread() && itemGaveUp_; }

void TLoader::Stop() {
  TThread::Stop();
  wake_.Release();
}

void TLoader::Run(const std::atomic<bool>& stopRequested) {
  loaderThread_.store(std::this_thread::get_id());
  while (!stopRequested.load()) {
    wake_.Acquire();
    if (stopRequested.load()) break;
    TMutexLock work(workLock_);
    if (stopRequested.load()) break;
    ProcessNext();
  }
}

void TLoader::ProcessNext() {
  std::shared_ptr<TAsset> item;
  {
    TMutexLock lock(queueLock_);
    std::deque<std::shared_ptr<TAsset>>& source = urgent_.empty() ? pending_ : urgent_;
    if (source.empty()) return;
    current_ = source.front();
    source.pop_front();
    item = current_;
  }

  const bool load = IsNotLoaded(*item);
  itemGaveUp_ = false;
  const TAssetLoadState result =
      !load ? item->GetLoadState() : (item->DoLoad() ? TAssetLoadState::kLoaded : TAssetLoadState::kFailed);

  TMutexLock lock(queueLock_);
  current_.reset();
  if (itemGaveUp_ || abortAndRequeue_.load() || !deviceReady_.load()) {
    item->SetLoadState(TAssetLoadState::kNotLoaded);
    pending_.push_back(item);
    ++requeuedWithoutWake_;
    // Woken at once when the change has already ended.
    WakeRequeuedLocked();
    return;
  }
  // The state is written together with the decision below, so that a waiting
  // load of this item (which does not queue it while it is in progress) either
  // sees the result or finds the item no longer in progress.
  if (load) item->SetLoadState(result);
  if (IsNotLoaded(*item) && !IsQueuedLocked(item)) {
    // Asked to load again by a waiting load while it was in progress.
    urgent_.push_front(item);
    wake_.Release();
    return;
  }
  finished_.push_back(std::move(item));
}

void TLoader::Load(const std::shared_ptr<TAsset>& asset, bool wait) {
  if (!asset) return;
  if (!wait) {
    TMutexLock lock(queueLock_);
    ClearAbortLocked();
    QueueLocked(asset);
    return;
  }
  if (IsLoaderThread()) {
    // The loader cannot wait for itself; the asset loads after the item in progress.
    TMutexLock lock(queueLock_);
    QueueLocked(asset);
    return;
  }
  {
    TMutexLock lock(queueLock_);
    if (pausedBy_ == std::this_thread::get_id()) {
      // This thread holds the loader paused for a device loss: waiting would never end.
      QueueLocked(asset);
      DebugLog(TString::Format("TLoader::Load: cannot wait for %s while the loader is paused for a device reset; queued",
                               asset->GetClassName()));
      return;
    }
    ClearAbortLocked();
    if (asset != current_ && std::find(urgent_.begin(), urgent_.end(), asset) == urgent_.end()) {
      std::erase(pending_, asset);
      urgent_.push_back(asset);
    }
    wake_.Release();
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
  TMutexLock lock(queueLock_);
  if (asset == current_) return false;
  std::erase(urgent_, asset);
  std::erase(pending_, asset);
  return true;
}

void TLoader::ReleaseOnMainThread(std::shared_ptr<TAsset> asset) {
  TMutexLock lock(queueLock_);
  finished_.push_back(std::move(asset));
}

void TLoader::ReleaseFinished() {
  if (IsLoaderThread()) return;
  std::vector<std::shared_ptr<TAsset>> released;
  {
    TMutexLock lock(queueLock_);
    released.swap(finished_);
  }
  // Dropped outside the queue lock: a destructor may reach the asset manager
  // or queue other loads.
  released.clear();
}

void TLoader::PauseForDeviceLoss() {
  {
    TMutexLock lock(queueLock_);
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
    TMutexLock lock(queueLock_);
    if (pausedBy_ != std::this_thread::get_id()) return;
    pausedBy_ = std::thread::id();
    if (deviceReady) {
      deviceReady_.store(true);
      WakeRequeuedLocked();
    }
  }
  workLock_.Unlock();
}

void TLoader::BeginAbortAndRequeue() {
  TMutexLock lock(queueLock_);
  ++abortDepth_;
  abortAndRequeue_.store(true);
}

void TLoader::EndAbortAndRequeue() {
  TMutexLock lock(queueLock_);
  if (abortDepth_ == 0) return;
  if (--abortDepth_ == 0) ClearAbortLocked();
}

void TLoader::QueueLocked(const std::shared_ptr<TAsset>& asset) {
  pending_.push_back(asset);
  wake_.Release();
}

void TLoader::ClearAbortLocked() {
  abortAndRequeue_.store(false);
  WakeRequeuedLocked();
}

void TLoader::WakeRequeuedLocked() {
  if (abortAndRequeue_.load() || !deviceReady_.load()) return;
  for (; requeuedWithoutWake_ > 0; --requeuedWithoutWake_) wake_.Release();
}

bool TLoader::IsQueuedLocked(const std::shared_ptr<TAsset>& asset) const {
  return std::find(urgent_.begin(), urgent_.end(), asset) != urgent_.end() ||
         std::find(pending_.begin(), pending_.end(), asset) != pending_.end();
}

}  // namespace TS50
