// Standard output and standard error as a launcher hands them over, made safe for a program that must
// never stop for them: closed descriptors are filled before any file of the program's can take their
// place, a reader that goes away ends nothing, and lines never wait on a reader, whatever thread writes.
#pragma once

#include <cstddef>

namespace TS50 {

// Called first thing in the process, before anything opens a file. Each of descriptors 0, 1 and 2 that is
// closed (a launcher or daemon that starts programs so) is filled: otherwise the first file opened (the
// single-copy lock, the log) would become standard output or error, and every line written there would go
// into it. /dev/null fills it; where there is none (a sandbox without it), a pipe that nobody writes
// (standard input: it reads as ended) or nobody reads (standard output or error: they count as gone).
// False, with a line on a standard stream that is open, when a descriptor could not be filled: the program
// must not go on. SIGPIPE is ignored, so a write to a pipe whose reader has gone fails with EPIPE instead
// of ending the process.
bool PrepareStandardStreams();

enum class TStandardStream { kOutput, kError };

enum class TLineFate {
  kWritten,     // written, or handed whole to the stream's own writer thread (below)
  kLeftOut,     // it could not take the line in time: left out and counted
  kWentAway,    // its reader has gone (said once, to the first line that finds it so): nothing more goes there
  kGone,        // its reader went earlier
};

// A line that the stream can take at once goes whole; one it cannot (a pipe or terminal nobody reads,
// full) is left out and counted, and the next line that goes through is preceded by the count, "(N lines
// left out here: standard error was not being read)". A pipe tells how much it holds, so a line goes to it
// whole or not at all, but for one longer than the pipe holds. A line longer than PIPE_BUF goes only into
// an empty pipe, as how much more a pipe holding anything takes cannot be told; one left out for that,
// read or not, is counted as "(1 line left out here: standard error had no room for the whole line)".
// Elsewhere (a terminal, a socket) a line that went in part waits kStandardStreamStallMs at most for its
// rest; past that what went of it is ended by the next line's newline and it counts as left out. A regular
// file takes every line. A stream whose reader has gone (EPIPE, or a terminal that hung up) takes nothing
// more: its lines are dropped without a try. The stream's descriptor
// is looked at each time, so a line follows it where it is pointed anew. `text` is written with a newline
// after it.
//
// A pipe or terminal is written through a description of the program's own, opened again not to wait.
// Where it cannot be opened again as the same object (it belongs to another user, there is no /proc, or it
// is a terminal's master side, which opens as a new terminal), the stream gets a writer thread of its
// own: lines wait for it in a queue of kStandardStreamQueueLimit bytes, and a line the queue cannot take
// is left out and counted. Whatever that thread waits on holds nothing anyone else needs.
//
// Safe from any thread: writers wait as long as the stream keeps changing hands, however long that takes
// on a busy machine. A line whose writer found one other writer holding the stream kStandardStreamLockWaitMs
// on end, counted from that writer's own taking of it (held up by a slow disk, say), is left out, counted as
// such: "(1 line left out here: standard output was held by another writer)".
TLineFate WriteStandardLine(TStandardStream stream, const char* text, std::size_t size);

constexpr int kStandardStreamStallMs = 100;
constexpr int kStandardStreamLockWaitMs = 2 * kStandardStreamStallMs;
constexpr std::size_t kStandardStreamQueueLimit = 256 * 1024;
constexpr int kStandardStreamDrainMs = 500;

// Gives what waits for the standard streams kStandardStreamDrainMs at most to reach them: the lines queued
// for a writer thread, and the count of lines left out that no line has carried yet. A line reaches the
// stream whole or is counted as left out. The writer thread writes a line in pieces its stream takes at
// once, so that it always knows how far a line has gone, and keeps the last 2 kStandardStreamStallMs for
// its last word: a line the stream stopped taking partway is ended there with a newline and counted as left
// out (as a line a stream took in part is at any time), with every line it did not write, in a count line
// after it. Only a stream that takes not one byte more by then keeps a line cut where it went, as may a
// terminal of another user's that holds the thread inside a write (it can take part of a piece); a count
// no stream took goes to the sink below. Every end of the program runs this: exit (registered here) and
// EndProcessNow, which the ends cut short and a second signal take. Safe from any thread; not from a
// signal handler.
void DrainStandardStreams();

// Ends the process at once with `status` (_exit): nothing runs but DrainStandardStreams, so that the last
// lines reach the streams.
[[noreturn]] void EndProcessNow(int status);

// Where DrainStandardStreams says a count of lines left out that their stream did not take by the end
// (null: nowhere): the debug log's file.
using TUncountedLinesSink = void (*)(const char* line);
void SetUncountedLinesSink(TUncountedLinesSink sink);

// Called between the look at a stream's descriptor and its opening again (null: nothing), with the
// descriptor: lets a test point it elsewhere at that very moment.
using TStreamReopenHook = void (*)(int descriptor);
void SetStreamReopenHook(TStreamReopenHook hook);

}  // namespace TS50
