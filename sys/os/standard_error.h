// Lines for standard error that never wait on its reader: a launcher that does not drain the pipe (or a
// terminal stopped with Ctrl-S) must not hold the program up, whatever thread writes.
#pragma once

#include <cstddef>

namespace TS50 {

// A line that standard error can take at once goes whole; one it cannot (a pipe or terminal nobody reads,
// full) is left out and counted, and the next line that goes through is preceded by the count. A line
// that went in part (longer than the pipe takes in one piece) waits kStandardErrorStallMs at most for its
// rest. A regular file takes every line. Safe from any thread: a writer waits on another for
// kStandardErrorStallMs at most. Standard error's descriptor is looked at each time, so a line follows it
// where it is pointed anew. `text` is written with a newline after it; false when it was left out.
bool WriteStandardErrorLine(const char* text, std::size_t size);

constexpr int kStandardErrorStallMs = 100;

}  // namespace TS50
