// Standard output and standard error as a launcher hands them over, made safe for a program that must
// never stop for them: closed descriptors are filled before any file of the program's can take their
// place, a reader that goes away ends nothing, and lines never wait on a reader, whatever thread writes.
#pragma once

#include <cstddef>

namespace TS50 {

// Called first thing in the process, before anything opens a file. Each of descriptors 0, 1 and 2 that is
// closed (a launcher or daemon that starts programs so) is opened on /dev/null: otherwise the first file
// opened (the single-copy lock, the log) would become standard output or error, and every line written
// there would go into it. SIGPIPE is ignored, so a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process.
void PrepareStandardStreams();

enum class TStandardStream { kOutput, kError };

enum class TLineFate {
  kWritten,
  kLeftOut,     // it could not take the line at once: left out and counted
  kWentAway,    // its reader has gone (the line was the first to find it so): nothing more goes there
  kGone,        // its reader went earlier
};

// A line that the stream can take at once goes whole; one it cannot (a pipe or terminal nobody reads,
// full) is left out and counted, and the next line that goes through is preceded by the count. A line
// that went in part (longer than the pipe takes in one piece) waits kStandardStreamStallMs at most for its
// rest. A regular file takes every line. A stream whose reader has gone (EPIPE) takes nothing more: its
// lines are dropped without a try. Safe from any thread: a writer waits on another for
// kStandardStreamStallMs at most. The stream's descriptor is looked at each time, so a line follows it
// where it is pointed anew. `text` is written with a newline after it.
TLineFate WriteStandardLine(TStandardStream stream, const char* text, std::size_t size);

constexpr int kStandardStreamStallMs = 100;

}  // namespace TS50
