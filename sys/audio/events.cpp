/*
 * Implements waitable events behind opaque handles with a mutex, a condition variable and a flag.
 * Each handle owns one shared reference to its state; ShareEvent gives out another, which
 * SignalEvent can use after CloseHandle. Setting, resetting and waiting all touch the flag under
 * the mutex.
 */
#include "sys/audio/events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace TS50::audio {

class EventState {
 public:
  EventState(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    // Wakes every waiter. For an auto-reset event the first to retake the mutex clears the flag,
    // and the rest go on waiting.
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }
  bool Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested before sleeping and after each wake-up, so an earlier signal is not lost and a
    // spurious wake-up is ignored.
    const auto isSignalled = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
      changed_.wait(lock, isSignalled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled)) {
      return false;
    }
    // Still under the lock, so one signal releases a single waiter of an auto-reset event.
    if (!manualReset_) signalled_ = false;
    return true;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

namespace {

// What a HANDLE points at: the caller's reference to the shared event.
struct EventHandle {
  std::shared_ptr<EventState> state;
};

EventState* StateOf(HANDLE event) {
  return event != nullptr ? static_cast<EventHandle*>(event)->state.get() : nullptr;
}

}  // namespace

HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name) {
  if (securityAttributes != nullptr || name != nullptr) return nullptr;
  return new EventHandle{std::make_shared<EventState>(manualReset != 0, initialState != 0)};
}

BOOL SetEvent(HANDLE event) {
  EventState* state = StateOf(event);
  if (state == nullptr) return 0;
  state->Set();
  return 1;
}

BOOL ResetEvent(HANDLE event) {
  EventState* state = StateOf(event);
  if (state == nullptr) return 0;
  state->Reset();
  return 1;
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
  EventState* state = StateOf(event);
  if (state == nullptr) return WAIT_FAILED;
  return state->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE event) {
  if (event == nullptr) return 0;
  // Drops this handle's reference only; the state lives on while a ShareEvent holder keeps it.
  delete static_cast<EventHandle*>(event);
  return 1;
}

std::shared_ptr<EventState> ShareEvent(HANDLE event) {
  return event != nullptr ? static_cast<EventHandle*>(event)->state : nullptr;
}

void SignalEvent(EventState& event) { event.Set(); }

}  // namespace TS50::audio
