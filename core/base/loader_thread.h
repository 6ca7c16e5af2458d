#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/mutex.h"
#include "core/base/thread.h"

namespace TS50 {

class TAsset;

// The one background thread on which assets load, one at a time, so that the
// main thread keeps drawing. Plain requests join a first-in, first-out queue;
// waiting requests jump it and block their caller, which polls the asset's
// load state. Loaded assets pass through a finished list that the main thread
// empties, so that their last reference is dropped there.
//
// The asset manager owns the single loader (it creates it on its first
// Update). The renderer, built above this layer, is reached through two hooks:
// whether the device is a null device, and the device lock a waiting load must
// let go of while it polls.
//
// Locks: the work lock (held around each item, and by the renderer from a
// device loss until the reset) is always taken before the queue lock. The
// loader sleeps until the queue holds an item it may take, so every queued
// item is taken without another request, and none stands in for another.
class TLoader : public TThread {
 public:
  // Starts the thread at below-normal priority.
  TLoader();
  ~TLoader() override;

  // The loader, null before the asset manager has created it.
  static TLoader* GetInstance();

  // Hands an asset to the loader. Without `wait` it joins the back of the
  // queue. With `wait` it is processed before the queue (after the item in
  // progress), and Load returns once its state is no longer kNotLoaded, or when
  // the renderer is a null device, the thread has stopped or a request to end
  // the program is overdue (sys/os/termination; state stays kNotLoaded). One
  // that gives up on an overdue request takes the asset out of the queue, so
  // that the loader never loads it while the caller uses it; a load of it in
  // progress is waited for all the same. A waiting load that
  // cannot be served (on the loader thread itself, or by the thread holding the
  // loader paused for a device loss) queues the asset and returns at once.
  // During a display change an asset someone waits for is loaded for good: the
  // change may itself be what waits for it.
  void Load(const std::shared_ptr<TAsset>& asset, bool wait);

  // Keeps a reference until the next ReleaseFinished, so that it is dropped on
  // the main thread.
  void ReleaseOnMainThread(std::shared_ptr<TAsset> asset);
  // Drops the references of finished items on the calling thread. Does nothing
  // on the loader thread.
  void ReleaseFinished();

  // Asks the thread to stop and wakes it.
  void Stop() override;

  bool IsLoaderThread() const;

  // Device loss: clears the device-ready flag, then takes the work lock on the
  // calling thread, which therefore waits for the item in progress (that item
  // is queued again). The loader takes no item until ResumeAfterDeviceReset on
  // the same thread. A second call before the reset does nothing.
  void PauseForDeviceLoss();
  void ResumeAfterDeviceReset();
  bool IsDeviceReady() const { return deviceReady_.load(); }

  // Display-mode change and device reset: items finishing in between are
  // queued again with state kNotLoaded and held back until the outermost change
  // ends, when they load again without another request. Loads asked for during
  // the change run meanwhile, each at most once before the change ends.
  void BeginAbortAndRequeue();
  void EndAbortAndRequeue();
  bool IsAbortAndRequeueSet() const { return abortAndRequeue_.load(); }
  // For device work done while loading: true on the loader thread while the
  // abort-and-requeue flag is set, when the work should give up at once, unless
  // someone waits for the item. The item in progress is then queued again, even
  // when the change ends before it.
  bool ShouldAbortLoad();
  // On the loader thread: whether device work of the item in progress gave up, so that what it made
  // may be incomplete (the item is run again). False on other threads.
  bool HasCurrentItemGivenUp() const;

  // Renderer hooks; an empty function restores the default (not a null
  // device; no device lock).
  static void SetNullDeviceQuery(std::function<bool()> isNullDevice);
  static void SetDeviceLockQuery(std::function<TMutex*()> deviceLock);

 protected:
  void Run(const std::atomic<bool>& stopRequested) override;

 private:
  // A queued plain request; a parked one came back during a display change or
  // device loss and waits for its end.
  struct TQueued {
    std::shared_ptr<TAsset> asset;
    bool parked = false;
  };

  void ProcessNext();
  void WaitUntilLoaded(const std::shared_ptr<TAsset>& asset);
  // Takes every queued request for the asset away; false (and nothing taken)
  // while it is the item in progress.
  bool Withdraw(const std::shared_ptr<TAsset>& asset);
  // Lets go of the work lock of a device-loss pause taken by this thread;
  // `deviceReady` sets the device-ready flag again.
  void EndPause(bool deviceReady);
  // The following expect the queue lock to be held.
  bool IsChangeInForceLocked() const;
  bool HasWorkLocked() const;
  std::shared_ptr<TAsset> TakeNextLocked();
  void QueueLocked(const std::shared_ptr<TAsset>& asset, bool parked);
  void RemovePendingLocked(const std::shared_ptr<TAsset>& asset);
  void UnparkIfChangeEndedLocked();
  bool IsQueuedLocked(const std::shared_ptr<TAsset>& asset) const;

  TMutex workLock_;
  std::mutex queueLock_;
  // Signalled whenever the loader may have an item to take or should stop.
  std::condition_variable workReady_;
  std::atomic<std::thread::id> loaderThread_{};
  std::atomic<bool> deviceReady_{true};
  std::atomic<bool> abortAndRequeue_{false};
  // Whether the item in progress gave up device work; loader thread only.
  bool itemGaveUp_ = false;
  // Whether a waiting load asks for the item in progress; set under the queue lock.
  std::atomic<bool> currentAwaited_{false};
  // Guarded by the queue lock from here on.
  int abortDepth_ = 0;
  size_t parkedCount_ = 0;
  std::thread::id pausedBy_{};
  std::shared_ptr<TAsset> current_;
  std::deque<std::shared_ptr<TAsset>> urgent_;
  std::deque<TQueued> pending_;
  std::vector<std::shared_ptr<TAsset>> finished_;
};

}  // namespace TS50
