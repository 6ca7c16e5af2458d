#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace TS50 {

// The exit status of a run that a request to end could not bring to shut down in order: distinct from 1 (a
// game that failed) and from 128 + a signal (a second signal), so a launcher can tell that the game was cut
// short and did not save what a shut-down in order would have.
inline constexpr int kExitCutShort = 3;

// Ends the process when a request to end (a signal, the headless time limit, a window close that became
// one) is overdue (sys/os/termination) and the main thread has still not left the frame loop
// kTerminationGraceMs later: it is held where no interrupt reaches, a long call into a Lua library
// function say, which never returns to the scripts' interrupt hook. A line says so in the log and on
// standard error, and the process ends with kExitCutShort without running anything more but the standard
// streams' bounded drain, so that the line reaches them: what the game had committed stays (the
// preferences' open transaction is simply not committed).
// A thread of its own takes the termination signals (the constructing thread blocks them until StandDown)
// and polls the requests, so that it sees a signal and the time limit's deadline while the main thread
// cannot; it also arms the scripts' interrupt hooks (core/app/lua_errors) when a request waits for them,
// or a window's close may, so a request reaches a script within the grace however few steps it runs
// between slow calls. It watches from its construction until StandDown or its destruction: once the frame
// loop has been left, the shut-down in order is under way and is not cut, however slow the machine.
class TEndWatchdog {
 public:
  TEndWatchdog();
  ~TEndWatchdog();
  TEndWatchdog(const TEndWatchdog&) = delete;
  TEndWatchdog& operator=(const TEndWatchdog&) = delete;

  void StandDown();

 private:
  void Watch();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool standingDown_ = false;
  bool signalsBlocked_ = false;  // on the constructing thread, which alone touches this
  std::thread thread_;
};

}  // namespace TS50
