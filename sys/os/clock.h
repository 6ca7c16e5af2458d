#pragma once

#include <cstdint>

namespace TS50 {

// Milliseconds of a monotonic clock counted from the first reading in the
// process, as the 32-bit value the SDK's timed values use (it wraps after
// about 24 days; compare readings by their difference). Any thread may read it.
int GetMonotonicMs();

// Wrap-safe arithmetic on such readings: a - b and a + b modulo 2^32.
inline int TimeDiff(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int TimeAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Waits ms milliseconds of this clock: sleeps on the real clock; on the manual clock, moves it on by
// that much at once, so tests see the time a wait took without spending it.
void SleepOnClock(int ms);

// Tests replace the clock with a manual one that moves only when told.
void SetManualClock(int ms);
void AdvanceManualClock(int ms);
void UseRealClock();
bool IsManualClock();

// The manual clock for the lifetime of a scope; the real clock afterwards.
class TManualClockScope {
 public:
  explicit TManualClockScope(int startMs = 0) { SetManualClock(startMs); }
  ~TManualClockScope() { UseRealClock(); }
  TManualClockScope(const TManualClockScope&) = delete;
  TManualClockScope& operator=(const TManualClockScope&) = delete;

  void Advance(int ms) { AdvanceManualClock(ms); }
  void Set(int ms) { SetManualClock(ms); }
};

}  // namespace TS50
