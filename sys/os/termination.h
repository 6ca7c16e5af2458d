#pragma once

namespace TS50 {

// Requests from outside to end the program: SIGINT, SIGTERM or SIGHUP (a closed terminal, a logout), or
// a deadline (the time limit of a run nobody can close by hand). A request does two things: the window
// back ends turn it into a close message (so the game can shut down in order and commit what it has
// saved), and the Lua code running at that moment is interrupted (a runaway script holds nothing up).
// The game may still answer the close message its own way, but a request is not a question:
// kTerminationGraceMs after it was first seen the request is overdue, the frame loop ends and shut-down
// runs in order all the same. A second SIGINT or SIGTERM ends the process at once with status 128 + the
// signal, once what waits for the standard streams has had its bounded time (DrainStandardStreams); a
// SIGHUP never does (a closed terminal sends two), nor does a signal within kSameRequestMs of the first.

constexpr int kTerminationGraceMs = 2000;
constexpr int kSameRequestMs = 250;

// SIGINT and SIGHUP that the process started with ignored (nohup, a shell's background job) stay ignored.
// Starts, once in each process, the thread that ends it on a second signal (the handler itself may take
// no lock, which the streams' drain needs).
void InstallTerminationHandler();

// Blocks (or opens again) SIGINT, SIGTERM and SIGHUP on the calling thread; threads it starts afterwards
// inherit the block. A thread that watches the run leaves them open and the main thread blocks them, so
// the handler runs on the watching thread: the main thread's calls are never cut short by it (EINTR), and
// a request is seen at once even while the main thread runs code that takes no signal in time.
void BlockTerminationSignalsHere(bool blocked);

// True once after each request: the caller posts the close message.
bool TakeTerminationRequest();

// What raised the request: something outside the program (a signal, or a test standing in for one), or
// the headless time limit.
enum class TRequestOrigin { kOutside, kTimeLimit };

// Raises the request as a signal would (the time limit; tests).
void RequestTermination(TRequestOrigin origin = TRequestOrigin::kOutside);

// What raised the request standing (the first, when several came); kOutside when none stands.
TRequestOrigin GetRequestOrigin();
// The log's line for a request taken, naming what raised it.
const char* RequestToEndLine();

// Raises the request by itself once the monotonic clock (sys/os/clock) reaches atMs, unless one has
// been raised already. A later call replaces the deadline.
void SetTerminationDeadline(int atMs);

// True once after the deadline, rather than a signal or a close request, raised the request: the run's
// log says why it ended.
bool TakeDeadlineRequest();

enum class TTerminationStage { kNone, kRequested, kOverdue };

// Checks the deadline and the grace period; notes the time a request is first seen.
TTerminationStage PollTermination();

// For the hook that interrupts scripts (polls first): true once after each request; once overdue, true
// at every call until ClearScriptInterrupt, so not even a script that catches its errors keeps going.
bool TakeScriptInterrupt();
// True from when a request is overdue until ClearScriptInterrupt: the scripts that run then are being
// stopped, and what they raise on their way out is that stop, not an error of their own.
bool ScriptsAreBeingStopped();
// The scripts the request found running have returned (the frame loop is back at its top, or has
// ended): a request they did not see interrupts nothing.
void ClearScriptInterrupt();

// A window's close request that waits unanswered while a script runs (a script caught in a loop holds
// the frame loop up, so nothing else reads it) becomes a request to end, as a signal would, once it has
// waited kTerminationGraceMs. The window back end installs a probe that answers whether such a request
// waits, without taking it (null: none); the script interrupt hook asks it, at most once every
// kCloseProbeIntervalMs. The probe runs on the thread that runs the scripts, never under a lock a
// watching thread takes.
using TCloseRequestProbe = bool (*)();
void SetCloseRequestProbe(TCloseRequestProbe probe);
constexpr int kCloseProbeIntervalMs = 100;

// For a thread that watches the scripts from outside (safe from any thread): whether the scripts running
// now should look at once, however few steps they take between slow calls: a request they have not
// taken kPromptLookAfterMs after it was first polled, or a close probe installed while the frame loop has
// not come back to its top (where ClearScriptInterrupt is called) for kCloseProbeIntervalMs. The delay
// leaves a script that ends by itself at once (one loading at start) to end; a loop does not, and is
// still interrupted well within the grace.
bool ScriptsWantALook();
constexpr int kPromptLookAfterMs = 500;

// Where a run stands, for the line that ends one cut short: its start-up (loading, the scripts that run
// at start) is over once its frame loop begins.
void NoteStartUpOver();
bool StartUpIsOver();

// Back to the start-of-process state: no request, no deadline, no signal counted, the start-up not over. Every RunApplication
// ends with it, so that a later run in the same process does not inherit how this one was ended.
void ResetTermination();

}  // namespace TS50
