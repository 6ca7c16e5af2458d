// The watchdog's thread takes the termination signals while it watches, and gives them back to the main
// thread once it stands down.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "launch/end_watchdog.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

// Whether the thread is waiting in read(2) now.
bool InRead(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return static_cast<bool>(file >> number) && number == SYS_read;
}

// The main thread waits in a read that only another thread answers, after the request is seen; the signal
// is sent once it waits there. Handled on the main thread, it would cut the read short (EINTR). Once the
// watchdog stands down, a second signal a moment later ends the process at once, as it does without one.
[[noreturn]] void SignalTwiceWhileTheMainThreadReads() {
  InstallTerminationHandler();
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) std::_Exit(10);
  TEndWatchdog watchdog;
  const pid_t mainThread = gettid();
  std::thread answer([&] {
    // Bounded waits: a wait that runs out fails below, as the read finds a byte without a request.
    for (int look = 0; look < 60000 && !InRead(mainThread); ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(getpid(), SIGTERM);
    for (int look = 0; look < 60000 && PollTermination() == TTerminationStage::kNone; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const char byte = 'x';
    if (write(ends[1], &byte, 1) != 1) std::_Exit(11);
  });
  char byte = 0;
  const ssize_t got = read(ends[0], &byte, 1);
  const bool cut = got < 0 && errno == EINTR;
  answer.join();
  if (cut) std::_Exit(12);
  if (got != 1 || !TakeTerminationRequest()) std::_Exit(13);
  watchdog.StandDown();
  // A moment after the first, as a person insists: one sooner would be taken as the same request.
  std::this_thread::sleep_for(std::chrono::milliseconds(kSameRequestMs + 50));
  kill(getpid(), SIGTERM);
  // Bounded only so that a signal that never ends the process fails rather than hangs.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  std::_Exit(14);
}

TEST(EndWatchdogTest, WhileItWatchesTheSignalsCutNoCallOfTheMainThreadAndThenReachItAgain) {
  EXPECT_EXIT(SignalTwiceWhileTheMainThreadReads(), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace TS50
