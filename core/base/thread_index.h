#pragma once

namespace TS50 {

// Small per-thread number. The main thread and threads not started through
// TThread (HTTP requests, test threads) read 0; each TThread takes the next
// index, 1, 2, ..., in the order the threads start.
int GetThreadIndex();

// Gives the calling thread the next index (1, 2, ...) and returns it.
// TThread calls it first thing on its new thread.
int AssignThreadIndex();

// Restarts the numbering so that the next TThread gets 1 again (tests only).
void ResetThreadIndexes();

}  // namespace TS50
