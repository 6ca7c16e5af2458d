// The watchdog's thread takes the termination signals while it watches, and gives them back to the main
// thread once it stands down; the line of a run it cuts short reaches standard error.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/base/log.h"
#include "launch/end_watchdog.h"
#include "sys/os/standard_streams.h"
#include "sys/os/termination.h"
#include "tests/support/file_tree.h"
#include "tests/support/foreign_stream.h"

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

// A run held where no interrupt reaches is cut short with a line that says so, written to standard error
// before the process ends even where a writer thread serves it (a terminal's master side) and is behind:
// the terminal, full, is read only once the log file holds the line.
TEST(EndWatchdogTest, TheLineOfARunCutShortReachesAStreamItsWriterThreadServesWhole) {
  TTempFolder folder;
  int ends[2];
  ASSERT_TRUE(MakeTerminalMasterStream(ends));
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(ends[1], STDERR_FILENO);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    SetDebugLogFolder(folder.Path().c_str());
    // More than the terminal holds: its writer thread waits on it, with lines still queued.
    const std::string line(1000, 'x');
    for (int count = 0; count < 60; ++count) WriteStandardLine(TStandardStream::kError, line.data(), line.size());
    InstallTerminationHandler();
    TEndWatchdog watchdog;
    RequestTermination();
    // Held: the watchdog ends the process. A guard against a hang.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(10);
  }
  const std::string logPath = folder.PathOf(kDebugLogFileName);
  // A minute at most: the line comes four seconds after the request.
  for (int look = 0; look < 12000 && ReadTestFile(logPath).find("Still running") == std::string::npos; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = -1;
  const std::string received = ReadTerminalUntilEnded(ends, child, &status);
  close(ends[0]);
  close(ends[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitCutShort) << status;
  const std::size_t lastLine = received.rfind('\n', received.size() < 2 ? 0 : received.size() - 2);
  const std::string last = received.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  const std::string end = ", exit status " + std::to_string(kExitCutShort) + "\n";
  EXPECT_TRUE(last.starts_with("Still running ") && last.ends_with(end)) << last.substr(0, 300);
  const std::string log = ReadTestFile(logPath);
  const std::size_t cut = log.find(last.substr(0, last.size() - 1));
  EXPECT_NE(cut, std::string::npos) << last;
  // The request the held run never took is said before it.
  EXPECT_LT(log.find("Asked to end: closing the window"), cut) << log;
}

}  // namespace
}  // namespace TS50
