/*
 * Reads milliseconds from the steady clock or from a counter moved by hand; an atomic flag picks
 * the source at each call.
 */
#include "sys/os/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace TS50 {

namespace {

std::atomic<bool> gManual{false};
// Kept unsigned so that advancing past INT_MAX wraps like the real clock.
std::atomic<uint32_t> gManualMs{0};

int64_t RealMs() {
  using namespace std::chrono;
  static const steady_clock::time_point origin = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - origin).count();
}

}  // namespace

int GetMonotonicMs() {
  if (gManual.load(std::memory_order_acquire)) {
    return static_cast<int>(gManualMs.load(std::memory_order_relaxed));
  }
  // Narrowed through unsigned so the count wraps: 2147483648 ms reads as -2147483648.
  return static_cast<int>(static_cast<uint32_t>(RealMs()));
}

void SleepOnClock(int ms) {
  if (ms <= 0) return;
  if (IsManualClock()) {
    AdvanceManualClock(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void SetManualClock(int ms) {
  // Stored before the flag is released, so a thread whose acquire load sees the flag set also sees
  // this start value, not an older one.
  gManualMs.store(static_cast<uint32_t>(ms), std::memory_order_relaxed);
  gManual.store(true, std::memory_order_release);
}

void AdvanceManualClock(int ms) {
  gManualMs.fetch_add(static_cast<uint32_t>(ms), std::memory_order_relaxed);
}

void UseRealClock() { gManual.store(false, std::memory_order_release); }

bool IsManualClock() { return gManual.load(std::memory_order_acquire); }

}  // namespace TS50
