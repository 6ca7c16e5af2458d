#include "sys/os/termination.h"

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "sys/os/clock.h"
#include "sys/os/standard_streams.h"

namespace TS50 {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr int64_t kNoSignalYet = -1;

// Written by the signal handler: lock-free atomics only.
std::atomic<int64_t> firstSignalAtMs{kNoSignalYet};
std::atomic<bool> closeRequested{false};
std::atomic<bool> scriptInterrupt{false};
std::atomic<bool> requested{false};
constexpr int kNoOrigin = -1;
std::atomic<int> requestOrigin{kNoOrigin};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the flags are set from a signal handler");
// Read by a watching thread (ScriptsWantALook) without the pollers' lock.
std::atomic<bool> closeProbeInstalled{false};
std::atomic<bool> startUpOver{false};
std::atomic<int> scriptsClearedAtMs{0};

// Read and written by the pollers only.
struct TPollState {
  std::mutex mutex;
  bool deadlineSet = false;
  int deadlineMs = 0;
  // The deadline raised the request, and nobody has taken that yet.
  bool deadlineRaised = false;
  bool requestSeen = false;
  int requestSeenMs = 0;
  bool overdue = false;
  // Once overdue, scripts are interrupted at every check until the frame loop has ended.
  bool overdueInterrupts = false;
  TCloseRequestProbe closeProbe = nullptr;
  int lastProbeMs = 0;
  // A close request seen waiting while scripts ran, since when.
  bool closeWaiting = false;
  int closeWaitingSinceMs = 0;
};

TPollState& Poll() {
  static TPollState* const state = new TPollState;  // never destroyed: hooks may poll during exit
  return *state;
}

void RaiseRequest(TRequestOrigin origin) {
  int none = kNoOrigin;
  requestOrigin.compare_exchange_strong(none, static_cast<int>(origin));
  scriptInterrupt.store(true);
  closeRequested.store(true);
  requested.store(true);
}

// The monotonic clock as a signal handler may read it (the shared clock's first call is not safe there).
int64_t SignalClockMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The end a person insists on. The signal handler may take no lock, and the streams' drain takes theirs: a
// thread of its own (one in each process, started with the handler) drains the standard streams and ends
// the process, while the handler waits for it a bounded time and ends the process itself past that (at
// once where there is no such thread: in a forked copy of the process, say). The thread the handler cut
// short goes no further; should it hold a stream's lock, that stream's drain gives up at its bound.
sem_t gEndNow;
std::atomic<pid_t> enderProcess{0};
std::atomic<int> endStatus{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read from a signal handler");
// The ender's own bound, and a moment for it to be scheduled.
constexpr int kEnderWaitMs = kStandardStreamDrainMs + 2 * kStandardStreamStallMs;

void RunEnder() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (sem_wait(&gEndNow) != 0) {
  }
  EndProcessNow(endStatus.load());
}

void StartEnder() {
  if (enderProcess.load() == getpid() || sem_init(&gEndNow, 0, 0) != 0) return;
  try {
    std::thread(RunEnder).detach();
  } catch (const std::system_error&) {
    return;
  }
  enderProcess.store(getpid());
}

// Async-signal-safe: ends the process with `status` once the ender has drained the streams.
[[noreturn]] void EndInsisted(int status) {
  int none = 0;
  // A signal while the ender drains ends the process at once.
  if (endStatus.compare_exchange_strong(none, status) && enderProcess.load() == getpid()) {
    sem_post(&gEndNow);
    const int64_t until = SignalClockMs() + kEnderWaitMs;
    for (int64_t now = SignalClockMs(); now < until; now = SignalClockMs()) {
      poll(nullptr, 0, static_cast<int>(until - now));
    }
  }
  _exit(status);
}

// A signal after the first is a person insisting, and ends the process at once, unless it is a hang-up or
// came within kSameRequestMs of the first: closing a terminal sends its foreground job SIGHUP twice (the
// terminal's, then the shell's own to its jobs), and a launcher may send one request by two ways.
void OnTerminationSignal(int signal) {
  const int64_t now = SignalClockMs();
  int64_t first = kNoSignalYet;
  if (!firstSignalAtMs.compare_exchange_strong(first, now) && signal != SIGHUP && now - first >= kSameRequestMs) {
    EndInsisted(128 + signal);
  }
  RaiseRequest(TRequestOrigin::kOutside);
}

}  // namespace

void InstallTerminationHandler() {
  StartEnder();
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kTerminationSignals) {
    // A hang-up or interrupt the launcher chose to ignore (nohup, a background job of a shell) stays
    // ignored: it was meant for others. SIGTERM is the one way left to ask, and is always taken.
    struct sigaction inherited {};
    if (signal != SIGTERM && sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void BlockTerminationSignalsHere(bool blocked) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kTerminationSignals) sigaddset(&signals, signal);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

bool TakeTerminationRequest() {
  PollTermination();
  return closeRequested.exchange(false);
}

void RequestTermination(TRequestOrigin origin) { RaiseRequest(origin); }

TRequestOrigin GetRequestOrigin() {
  const int origin = requestOrigin.load();
  return origin == kNoOrigin ? TRequestOrigin::kOutside : static_cast<TRequestOrigin>(origin);
}

const char* RequestToEndLine() {
  return GetRequestOrigin() == TRequestOrigin::kTimeLimit ? "Asked to end by the headless time limit: closing the window"
                                                          : "Asked to end: closing the window";
}

void SetTerminationDeadline(int atMs) {
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.deadlineSet = true;
  state.deadlineMs = atMs;
}

bool TakeDeadlineRequest() {
  PollTermination();
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  return std::exchange(state.deadlineRaised, false);
}

TTerminationStage PollTermination() {
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  const int now = GetMonotonicMs();
  if (state.deadlineSet && TimeDiff(now, state.deadlineMs) >= 0) {
    state.deadlineSet = false;
    if (!requested.load()) {
      RaiseRequest(TRequestOrigin::kTimeLimit);
      state.deadlineRaised = true;
    }
  }
  if (!requested.load()) return TTerminationStage::kNone;
  if (!state.requestSeen) {
    state.requestSeen = true;
    state.requestSeenMs = now;
  }
  if (!state.overdue && TimeDiff(now, state.requestSeenMs) >= kTerminationGraceMs) {
    state.overdue = true;
    state.overdueInterrupts = true;
  }
  if (state.overdueInterrupts) scriptInterrupt.store(true);
  return state.overdue ? TTerminationStage::kOverdue : TTerminationStage::kRequested;
}

namespace {

// A close request that has waited its grace while scripts ran becomes a request to end. The probe runs
// without the lock (it asks the window system), so a watching thread that polls never waits on it.
void ProbeForCloseRequest() {
  TPollState& state = Poll();
  TCloseRequestProbe probe = nullptr;
  int now = 0;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.closeProbe == nullptr || requested.load()) return;
    now = GetMonotonicMs();
    if (TimeDiff(now, state.lastProbeMs) < kCloseProbeIntervalMs) return;
    state.lastProbeMs = now;
    probe = state.closeProbe;
  }
  if (!probe()) return;
  std::lock_guard<std::mutex> guard(state.mutex);
  // Taken away meanwhile (the window went): nothing waits any more.
  if (state.closeProbe != probe) return;
  if (!state.closeWaiting) {
    state.closeWaiting = true;
    state.closeWaitingSinceMs = now;
  } else if (TimeDiff(now, state.closeWaitingSinceMs) >= kTerminationGraceMs) {
    RaiseRequest(TRequestOrigin::kOutside);
  }
}

}  // namespace

bool TakeScriptInterrupt() {
  ProbeForCloseRequest();
  PollTermination();
  return scriptInterrupt.exchange(false);
}

bool ScriptsAreBeingStopped() {
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.overdueInterrupts;
}

bool ScriptsWantALook() {
  const int now = GetMonotonicMs();
  if (scriptInterrupt.load()) {
    TPollState& state = Poll();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.requestSeen && TimeDiff(now, state.requestSeenMs) >= kPromptLookAfterMs) return true;
  }
  return closeProbeInstalled.load() && TimeDiff(now, scriptsClearedAtMs.load()) >= kCloseProbeIntervalMs;
}

void ClearScriptInterrupt() {
  scriptsClearedAtMs.store(GetMonotonicMs());
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.overdueInterrupts = false;
  // The frame loop reads a waiting close request itself from here.
  state.closeWaiting = false;
  scriptInterrupt.store(false);
}

void SetCloseRequestProbe(TCloseRequestProbe probe) {
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.closeProbe = probe;
  state.closeWaiting = false;
  closeProbeInstalled.store(probe != nullptr);
}

void NoteStartUpOver() { startUpOver.store(true); }

bool StartUpIsOver() { return startUpOver.load(); }

void ResetTermination() {
  TPollState& state = Poll();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.deadlineSet = false;
  state.deadlineRaised = false;
  state.requestSeen = false;
  state.overdue = false;
  state.overdueInterrupts = false;
  state.closeWaiting = false;
  firstSignalAtMs.store(kNoSignalYet);
  closeRequested.store(false);
  scriptInterrupt.store(false);
  requested.store(false);
  requestOrigin.store(kNoOrigin);
  startUpOver.store(false);
}

}  // namespace TS50
