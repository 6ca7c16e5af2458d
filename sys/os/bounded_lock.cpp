#include "sys/os/bounded_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace TS50 {

namespace {

// Whether a thread of this process is on a run queue: running, or ready to run and waiting for a core.
// False when that cannot be told (no /proc): it is then taken as held up.
bool IsRunnable(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  char text[256];
  const ssize_t count = read(descriptor, text, sizeof text - 1);
  close(descriptor);
  if (count <= 0) return false;
  text[count] = '\0';
  // The state follows the thread's name, which stands in parentheses and may hold any character.
  const char* nameEnd = std::strrchr(text, ')');
  return nameEnd != nullptr && nameEnd[1] == ' ' && nameEnd[2] == 'R';
}

}  // namespace

void TBoundedMutex::TakeFree() {
  static thread_local const pid_t kThisThread = gettid();
  held_ = true;
  heldSince_ = TClock::now();
  holder_ = kThisThread;
  ++takes_;
  leaving_.store(false);
}

bool TBoundedMutex::Take(std::unique_lock<std::mutex>& guard, TClock::time_point deadline, TClock::duration stuck) {
  // A holder found not stuck when its time was up is looked at again a little later: its take, and when.
  std::uint64_t notStuckTake = 0;
  TClock::time_point lookAgainAt;
  // Whatever ends a wait, the lock is looked at again: a waiter that finds it free takes it (so no wake-up
  // given to it is lost), and one that finds it held judges only the holder of the moment.
  while (held_) {
    const TClock::time_point now = TClock::now();
    if (now >= deadline) return false;
    const std::uint64_t take = takes_;
    const TClock::time_point stuckAt =
        take == notStuckTake ? lookAgainAt : heldSince_ + std::min(stuck, TClock::time_point::max() - heldSince_);
    if (now < stuckAt) {
      const TClock::time_point wakeAt = std::min(deadline, stuckAt);
      if (wakeAt == TClock::time_point::max()) {
        freed_.wait(guard);
      } else {
        freed_.wait_until(guard, wakeAt);
      }
      continue;
    }
    // Its time is up by the clock, but a holder that waits for a core (a busy machine), or runs, has not
    // been held up by anything: only one in a wait of its own is stuck.
    const pid_t holder = holder_;
    guard.unlock();
    const bool goesOn = leaving_.load() || IsRunnable(holder);
    guard.lock();
    if (!held_ || takes_ != take) continue;
    if (!goesOn) return false;
    notStuckTake = take;
    lookAgainAt = TClock::now() + stuck / 4;
  }
  TakeFree();
  return true;
}

void TBoundedMutex::lock() {
  std::unique_lock<std::mutex> guard(guard_);
  Take(guard, TClock::time_point::max(), TClock::duration::max());
}

bool TBoundedMutex::try_lock() {
  std::lock_guard<std::mutex> guard(guard_);
  if (held_) return false;
  TakeFree();
  return true;
}

bool TBoundedMutex::try_lock_until(TClock::time_point deadline) {
  std::unique_lock<std::mutex> guard(guard_);
  return Take(guard, deadline, TClock::duration::max());
}

bool TBoundedMutex::try_lock_unless_stuck(TClock::duration stuck) {
  std::unique_lock<std::mutex> guard(guard_);
  return Take(guard, TClock::time_point::max(), stuck);
}

void TBoundedMutex::unlock() {
  // Said before the guard is taken: a waiter holding the guard meanwhile may be the one kept from a core.
  leaving_.store(true);
  std::lock_guard<std::mutex> guard(guard_);
  held_ = false;
  // Under the guard: a thread that takes the lock next may destroy it as soon as it is given back.
  freed_.notify_one();
}

}  // namespace TS50
