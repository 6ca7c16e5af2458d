#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/asset.h"
#include "tests/support/bounded_wait.h"

namespace TS50 {

// Blocks a fake load until the test opens it, and lets the test wait until
// loads have reached it.
class TGate {
 public:
  // Called by the load: counts the arrival, then waits until opened.
  void Pass() {
    PassUnless([] { return false; });
  }
  // As Pass, but gives up as soon as `giveUp` answers true, as device work does for a display change,
  // and says whether it was opened.
  bool PassUnless(const std::function<bool()>& giveUp) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrivals_;
    changed_.notify_all();
    while (!open_) {
      if (giveUp()) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // False, with the test failed, when the loads never came.
  bool WaitForArrivals(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return WaitFor(
        changed_, lock, [&] { return arrivals_ >= count; }, "load " + std::to_string(count) + " to reach the gate");
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrivals_ = 0;
  bool open_ = false;
};

// What the fake assets did, in order, from whichever thread.
class TAssetJournal {
 public:
  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void RecordDestroyed(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    destroyedOn_.emplace_back(name, std::this_thread::get_id());
  }
  std::vector<std::pair<std::string, std::thread::id>> DestroyedOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return destroyedOn_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::pair<std::string, std::thread::id>> destroyedOn_;
};

// An asset kind whose load records "load <name>", optionally waits at a gate
// or runs an action, and succeeds or fails as told.
class TFakeAsset : public TAsset {
 public:
  TS50_ASSET_KIND(TFakeAsset, TAsset)

  TFakeAsset(std::string name, std::shared_ptr<TAssetJournal> journal)
      : name_(std::move(name)), journal_(std::move(journal)) {}
  ~TFakeAsset() override { journal_->RecordDestroyed(name_); }

  void SetGate(TGate* gate) { gate_ = gate; }
  void SetSucceeds(bool succeeds) { succeeds_ = succeeds; }
  // Runs inside DoLoad, on the loader thread.
  void SetDuringLoad(std::function<void()> action) { duringLoad_ = std::move(action); }
  // Run inside OnDeviceLost and OnDeviceRestore.
  void SetDuringDeviceLost(std::function<void()> action) { duringDeviceLost_ = std::move(action); }
  void SetDuringDeviceRestore(std::function<void()> action) { duringDeviceRestore_ = std::move(action); }

  bool DoLoad() override {
    ++loadCount_;
    journal_->Record("load " + name_);
    if (gate_) gate_->Pass();
    if (duringLoad_) duringLoad_();
    return succeeds_;
  }
  void OnDeviceLost() override {
    journal_->Record("lost " + name_);
    if (duringDeviceLost_) duringDeviceLost_();
  }
  void OnDeviceRestore() override {
    journal_->Record("restore " + name_);
    if (duringDeviceRestore_) duringDeviceRestore_();
  }

  const std::string& Name() const { return name_; }
  int LoadCount() const { return loadCount_.load(); }

 private:
  std::string name_;
  std::shared_ptr<TAssetJournal> journal_;
  TGate* gate_ = nullptr;
  bool succeeds_ = true;
  std::function<void()> duringLoad_;
  std::function<void()> duringDeviceLost_;
  std::function<void()> duringDeviceRestore_;
  std::atomic<int> loadCount_{0};
};

// Two more kinds, for kind tests: one derived from the fake, one beside it.
class TFakeTexture : public TFakeAsset {
 public:
  TS50_ASSET_KIND(TFakeTexture, TFakeAsset)
  using TFakeAsset::TFakeAsset;
};

class TFakeSound : public TAsset {
 public:
  TS50_ASSET_KIND(TFakeSound, TAsset)
};

// False, with the test failed, when the load never ended.
inline bool WaitUntilLoaded(const TAsset& asset) {
  return WaitUntil([&] { return asset.GetLoadState() != TAssetLoadState::kNotLoaded; }, "an asset's load to end");
}

}  // namespace TS50
