#include "sys/os/termination.h"

#include <atomic>
#include <csignal>

namespace TS50 {

namespace {

std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnTerminationSignal(int) { terminationRequested.store(true); }

}  // namespace

void InstallTerminationHandler() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeTerminationRequest() { return terminationRequested.exchange(false); }

void RequestTermination() { terminationRequested.store(true); }

}  // namespace TS50
