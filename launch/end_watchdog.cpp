#include "launch/end_watchdog.h"

#include <chrono>
#include <utility>

#include "core/app/lua_errors.h"
#include "core/base/log.h"
#include "sys/os/clock.h"
#include "sys/os/standard_streams.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

// How often the watchdog looks: a request is noted, and the process ended, up to this much late.
constexpr int kWatchIntervalMs = 100;

// Says why and ends the process. Nothing here waits on the held thread: the line waits a bounded time
// for the log (the held thread may be inside it) and then goes round it, standard error is waited on only
// as long as the end gives what waits for the streams, and nothing else runs: a shut-down in order would
// wait on the main thread.
[[noreturn]] void EndCutShort(bool limitUntaken, bool startUpOver) {
  // A request no frame took (the one the run was held through) is said before the end.
  if (TakeTerminationRequest()) DebugLogLastLine(RequestToEndLine());
  DebugLogLastLine(TString::Format("%sStill running %d ms after the request to end, %s: ending now without "
                                   "shutting down in order, exit status %d",
                                   limitUntaken ? "The headless time limit has passed. " : "", 2 * kTerminationGraceMs,
                                   startUpOver ? "held where no interrupt reaches (a long call into a library "
                                                 "function, say)"
                                               : "held in the game's start-up, before its first frame (loading "
                                                 "what it needs, or a start-up script's long call)",
                                   kExitCutShort));
  EndProcessNow(kExitCutShort);
}

}  // namespace

TEndWatchdog::TEndWatchdog()
    : thread_([this] {
        BlockTerminationSignalsHere(false);
        Watch();
      }) {
  // The signals come to the watchdog from here on, and to this thread again once it stands down.
  BlockTerminationSignalsHere(true);
  signalsBlocked_ = true;
}

TEndWatchdog::~TEndWatchdog() { StandDown(); }

void TEndWatchdog::StandDown() {
  // Opened before the watchdog goes, so that a signal meanwhile waits for no thread: a second one during
  // the shut-down in order still ends the process at once.
  if (std::exchange(signalsBlocked_, false)) BlockTerminationSignalsHere(false);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    standingDown_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TEndWatchdog::Watch() {
  bool overdueSeen = false;
  int overdueSinceMs = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(kWatchIntervalMs), [this] { return standingDown_; })) {
    // Polling raises the request at the time limit's deadline, and notes when a signal's was first seen.
    const TTerminationStage stage = PollTermination();
    // A request the scripts have not taken, or a window's close that may wait while the frame loop is
    // held: the scripts look at their next step, not after a thousand steps of slow calls.
    if (ScriptsWantALook()) LuaArmInterruptHooks();
    if (stage != TTerminationStage::kOverdue) continue;
    const int now = GetMonotonicMs();
    if (!overdueSeen) {
      overdueSeen = true;
      overdueSinceMs = now;
    } else if (TimeDiff(now, overdueSinceMs) >= kTerminationGraceMs) {
      // A deadline request nobody took: the frame loop never got to say the limit was why.
      EndCutShort(TakeDeadlineRequest(), StartUpIsOver());
    }
  }
}

}  // namespace TS50
