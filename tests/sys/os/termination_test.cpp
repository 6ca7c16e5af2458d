#include "sys/os/termination.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sys/os/clock.h"
#include "sys/os/standard_streams.h"
#include "tests/support/foreign_stream.h"

namespace TS50 {
namespace {

class TerminationTest : public ::testing::Test {
 protected:
  TerminationTest() { ResetTermination(); }
  ~TerminationTest() override { ResetTermination(); }

  TManualClockScope clock_{1000};
};

TEST_F(TerminationTest, ADeadlineRaisesTheRequestWhichBecomesOverdueAfterTheGracePeriod) {
  SetTerminationDeadline(1500);
  clock_.Advance(499);
  EXPECT_EQ(PollTermination(), TTerminationStage::kNone);
  EXPECT_FALSE(TakeTerminationRequest());
  EXPECT_FALSE(TakeScriptInterrupt());

  clock_.Advance(1);
  EXPECT_EQ(PollTermination(), TTerminationStage::kRequested);
  // The close message is posted once, and the running script interrupted once.
  EXPECT_TRUE(TakeTerminationRequest());
  EXPECT_FALSE(TakeTerminationRequest());
  EXPECT_TRUE(TakeScriptInterrupt());
  EXPECT_FALSE(TakeScriptInterrupt());
  // The log says once that the deadline, not a signal, ended the run.
  EXPECT_TRUE(TakeDeadlineRequest());
  EXPECT_FALSE(TakeDeadlineRequest());

  clock_.Advance(kTerminationGraceMs - 1);
  EXPECT_EQ(PollTermination(), TTerminationStage::kRequested);
  clock_.Advance(1);
  EXPECT_EQ(PollTermination(), TTerminationStage::kOverdue);
  // Overdue: every script still running is interrupted, however often it catches the error, until the
  // frame loop has ended.
  for (int check = 0; check < 3; ++check) EXPECT_TRUE(TakeScriptInterrupt());
  ClearScriptInterrupt();
  EXPECT_FALSE(TakeScriptInterrupt());
  EXPECT_EQ(PollTermination(), TTerminationStage::kOverdue);
}

TEST_F(TerminationTest, TheGracePeriodCountsFromWhenTheRequestIsFirstSeen) {
  RequestTermination();
  clock_.Advance(5000);  // nothing polled in between (a script stuck in native code)
  EXPECT_EQ(PollTermination(), TTerminationStage::kRequested);
  clock_.Advance(kTerminationGraceMs);
  EXPECT_EQ(PollTermination(), TTerminationStage::kOverdue);
}

TEST_F(TerminationTest, ARequestNoRunningScriptSawInterruptsNothingLater) {
  RequestTermination();
  ClearScriptInterrupt();
  EXPECT_FALSE(TakeScriptInterrupt());
  EXPECT_TRUE(TakeTerminationRequest());
  // A deadline that comes after the request raised nothing.
  SetTerminationDeadline(0);
  EXPECT_FALSE(TakeDeadlineRequest());
}

bool gCloseWaits = false;
bool CloseWaits() { return gCloseWaits; }

// A window's close request that a running script keeps from the frame loop interrupts the script as a
// signal would, once it has waited the grace period; one the frame loop reaches in time is the game's.
TEST_F(TerminationTest, ACloseRequestHeldUpByARunningScriptBecomesARequestAfterTheGrace) {
  SetCloseRequestProbe(&CloseWaits);
  gCloseWaits = true;
  // The probe is asked once every kCloseProbeIntervalMs at most.
  EXPECT_FALSE(TakeScriptInterrupt());  // first seen
  clock_.Advance(kTerminationGraceMs - kCloseProbeIntervalMs);
  EXPECT_FALSE(TakeScriptInterrupt());
  EXPECT_EQ(PollTermination(), TTerminationStage::kNone);
  clock_.Advance(kCloseProbeIntervalMs);
  EXPECT_TRUE(TakeScriptInterrupt());
  EXPECT_TRUE(TakeTerminationRequest());

  // The frame loop came back in between: the wait starts again.
  ResetTermination();
  clock_.Advance(kCloseProbeIntervalMs);
  EXPECT_FALSE(TakeScriptInterrupt());
  clock_.Advance(kTerminationGraceMs - kCloseProbeIntervalMs);
  ClearScriptInterrupt();
  clock_.Advance(kCloseProbeIntervalMs);
  EXPECT_FALSE(TakeScriptInterrupt());
  clock_.Advance(kTerminationGraceMs - kCloseProbeIntervalMs);
  EXPECT_FALSE(TakeScriptInterrupt());
  // No close request waiting: nothing happens, however long the script runs.
  gCloseWaits = false;
  ResetTermination();
  for (int step = 0; step < 100; ++step) {
    clock_.Advance(kCloseProbeIntervalMs);
    EXPECT_FALSE(TakeScriptInterrupt());
  }
  SetCloseRequestProbe(nullptr);
}

// What a watching thread arms the scripts' hooks for: a request they have not taken in time, and, with a window
// whose close may wait, a frame loop that has not come back to its top for a probe's interval.
TEST_F(TerminationTest, TheScriptsWantALookAtARequestUntakenOrAtAWindowWhileTheFrameLoopIsHeld) {
  ClearScriptInterrupt();
  EXPECT_FALSE(ScriptsWantALook());
  RequestTermination();
  EXPECT_EQ(PollTermination(), TTerminationStage::kRequested);
  clock_.Advance(kPromptLookAfterMs - 1);
  EXPECT_FALSE(ScriptsWantALook()) << "a script that ends by itself at once is left to";
  clock_.Advance(1);
  EXPECT_TRUE(ScriptsWantALook());
  EXPECT_TRUE(TakeScriptInterrupt());
  EXPECT_FALSE(ScriptsWantALook());
  clock_.Advance(10 * kCloseProbeIntervalMs);
  EXPECT_FALSE(ScriptsWantALook()) << "no window: nothing to probe";

  SetCloseRequestProbe(&CloseWaits);
  ClearScriptInterrupt();
  clock_.Advance(kCloseProbeIntervalMs - 1);
  EXPECT_FALSE(ScriptsWantALook());
  clock_.Advance(1);
  EXPECT_TRUE(ScriptsWantALook());
  ClearScriptInterrupt();
  EXPECT_FALSE(ScriptsWantALook());
  SetCloseRequestProbe(nullptr);
}

// The first signal is a request. One after it ends the process at once when a person insists (SIGINT or
// SIGTERM, a moment later), never when it is a hang-up (a closed terminal sends two) or comes within a
// moment of the first (one request sent two ways).
TEST_F(TerminationTest, ASecondSignalEndsTheProcessAtOnceOnlyWhenAPersonInsists) {
  struct TCase {
    int first;
    int second;
    bool aMomentLater;
    int exitCode;  // 0: the request stands and the program goes on
  };
  const TCase cases[] = {
      {SIGTERM, SIGTERM, true, 128 + SIGTERM}, {SIGINT, SIGINT, true, 128 + SIGINT},
      {SIGHUP, SIGTERM, true, 128 + SIGTERM},  {SIGHUP, SIGINT, true, 128 + SIGINT},
      {SIGHUP, SIGHUP, true, 0},               {SIGTERM, SIGHUP, true, 0},
      {SIGHUP, SIGHUP, false, 0},              {SIGINT, SIGTERM, false, 0},
      {SIGTERM, SIGINT, false, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EXIT(
        {
          // As a process started by a terminal's shell has them, whatever the test's own launcher left.
          for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
          InstallTerminationHandler();
          if (c.aMomentLater) {
            std::raise(c.first);
            if (!TakeTerminationRequest()) std::_Exit(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSameRequestMs + 50));
            std::raise(c.second);
          } else {
            // Held back and then let go together, so they arrive within a moment however slow the machine.
            sigset_t both;
            sigemptyset(&both);
            sigaddset(&both, c.first);
            sigaddset(&both, c.second);
            sigprocmask(SIG_BLOCK, &both, nullptr);
            std::raise(c.first);
            std::raise(c.second);
            sigprocmask(SIG_UNBLOCK, &both, nullptr);
          }
          std::_Exit(TakeTerminationRequest() ? 0 : 2);
        },
        ::testing::ExitedWithCode(c.exitCode), "")
        << c.first << " then " << c.second << (c.aMomentLater ? " a moment later" : " at once");
  }
}

// A second signal ends the process at once, and what waits for a stream's writer thread (a terminal's master
// side, full, read from then on) still gets the end's time first: every line its reader gets is whole or
// counted, none is lost without a word, and a long line the stream could not take to its end in that time
// is ended where it stands and counted.
TEST_F(TerminationTest, ASecondSignalGivesWhatWaitsForAStreamItsTimeAndCutsNoLineUncounted) {
  int ends[2];
  ASSERT_TRUE(MakeTerminalMasterStream(ends));
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  // Each line its own: its number, then a letter 20,000 times or 20; more than the writer thread's queue
  // takes at once.
  std::vector<std::string> lines;
  for (int index = 0; index < 60; ++index) {
    lines.push_back(std::to_string(index) + ":" + std::string(index % 2 == 0 ? 20000 : 20, 'a' + index % 26));
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(ends[1], STDERR_FILENO);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    InstallTerminationHandler();
    for (const std::string& line : lines) WriteStandardLine(TStandardStream::kError, line.data(), line.size());
    std::raise(SIGTERM);
    const char byte = 1;
    if (!TakeTerminationRequest() || write(ready[1], &byte, 1) != 1) _exit(10);
    // A guard: the second signal ends the process.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(11);
  }
  close(ready[1]);
  char byte = 0;
  const bool wasReady = read(ready[0], &byte, 1) == 1;
  if (wasReady) {
    // A moment after the first, as a person insists.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSameRequestMs + 50));
    kill(child, SIGTERM);
  }
  // The terminal, full since the lines were written, is read from the second signal on.
  int status = -1;
  const std::string received = ReadTerminalUntilEnded(ends, child, &status);
  for (const int descriptor : {ends[0], ends[1], ready[0]}) close(descriptor);
  ASSERT_TRUE(wasReady);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;

  ASSERT_TRUE(received.empty() || received.back() == '\n')
      << "cut: ..." << received.substr(received.size() - std::min<std::size_t>(received.size(), 40));
  std::set<std::size_t> whole;
  int counted = 0;
  bool cut = false;
  for (std::size_t at = 0; at < received.size();) {
    const std::size_t end = received.find('\n', at);
    const std::string got = received.substr(at, end - at);
    at = end + 1;
    int count = 0;
    char tail[128] = {};
    if (std::sscanf(got.c_str(), "(%d %127[^)])", &count, tail) == 2 &&
        tail == std::string(count == 1 ? "line" : "lines") + " left out here: standard error was not being read") {
      counted += count;
      cut = false;
      continue;
    }
    ASSERT_FALSE(cut) << "a cut line that no count follows";
    const auto same = std::find(lines.begin(), lines.end(), got);
    if (same != lines.end() && whole.insert(static_cast<std::size_t>(same - lines.begin())).second) continue;
    // What went of a line that the end cut short: ended there, and counted in the line after it.
    cut = !got.empty() && std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.size() > got.size() && line.compare(0, got.size(), got) == 0;
    });
    ASSERT_TRUE(cut) << "not a line written: " << got.substr(0, 80);
  }
  EXPECT_FALSE(cut) << "a cut line that no count follows";
  EXPECT_EQ(whole.size() + static_cast<std::size_t>(counted), lines.size());
}

// A hang-up or interrupt the process was started with ignored (nohup, a shell's background job) was meant
// for others and stays ignored; SIGTERM, the one way left to ask, is taken all the same.
TEST_F(TerminationTest, SignalsStartedIgnoredStayIgnoredButSigterm) {
  EXPECT_EXIT(
      {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_IGN);
        InstallTerminationHandler();
        std::raise(SIGHUP);
        std::raise(SIGINT);
        if (TakeTerminationRequest()) std::_Exit(1);
        std::raise(SIGTERM);
        std::_Exit(TakeTerminationRequest() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace TS50
