/*
 * Hands out thread numbers from one shared counter and keeps each in thread-local storage, so
 * resetting the counter leaves numbers already given unchanged.
 */
#include "core/base/thread_index.h"

#include <atomic>

namespace TS50 {

namespace {

thread_local int CurrentThreadIndex = 0;
std::atomic<int> LastThreadIndex{0};

}  // namespace

int GetThreadIndex() { return CurrentThreadIndex; }

int AssignThreadIndex() {
  CurrentThreadIndex = LastThreadIndex.fetch_add(1, std::memory_order_relaxed) + 1;
  return CurrentThreadIndex;
}

void ResetThreadIndexes() { LastThreadIndex.store(0, std::memory_order_relaxed); }

}  // namespace TS50
