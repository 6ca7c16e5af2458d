#include "sys/os/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace TS50 {
namespace {

// Everything the pipe holds now, read without waiting.
std::string Drain(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(count));
  return text;
}

// A stream a pipe nobody reads: a child process writes lines until one is left out, which it must find out
// at once rather than wait for a reader; once the pipe has room again, the next line goes with the count
// of those left out before it, and every line read is whole.
void LeavesLinesOutOfAPipeNobodyReads(TStandardStream stream, int streamDescriptor, const std::string& name) {
  int lines[2];
  int report[2];
  int go[2];
  ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(lines[1], streamDescriptor);
    const std::string line(200, 'x');
    int written = 0;
    const auto writeLine = [stream](const std::string& text) {
      return WriteStandardLine(stream, text.data(), text.size()) == TLineFate::kWritten;
    };
    while (writeLine(line)) ++written;
    const bool secondLeftOut = !writeLine(line);
    // Told to go on once the parent has emptied the pipe.
    char goOn = 0;
    if (write(report[1], &written, sizeof written) != sizeof written || read(go[0], &goOn, 1) != 1) _exit(3);
    _exit(secondLeftOut && writeLine("after") ? 0 : 2);
  }
  close(lines[1]);
  close(report[1]);
  close(go[0]);
  fcntl(lines[0], F_SETFL, O_NONBLOCK);
  // The child writes until the pipe is full, then reports how many lines went. Were it to wait on the pipe
  // instead, it would never report: a guard ends it, and the read below sees the report pipe close.
  std::atomic<bool> answered{false};
  std::thread guard([&] {
    for (int tick = 0; tick < 600 && !answered.load(); ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!answered.load()) kill(child, SIGKILL);
  });
  int written = 0;
  const bool reported = read(report[0], &written, sizeof written) == sizeof written;
  answered.store(true);
  guard.join();
  const std::string before = Drain(lines[0]);
  const char goOn = 1;
  if (reported) {
    EXPECT_EQ(write(go[1], &goOn, 1), 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(reported) << "the writer waited on the full pipe";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(written, 0);
  std::string whole;
  for (int line = 0; line < written; ++line) whole += std::string(200, 'x') + "\n";
  EXPECT_EQ(before, whole);
  EXPECT_EQ(Drain(lines[0]), "(2 lines left out here: " + name + " was not being read)\nafter\n");
  for (const int descriptor : {lines[0], report[0], go[1]}) close(descriptor);
}

TEST(StandardStreams, APipeNobodyReadsLeavesLinesOutCountedInsteadOfWaiting) {
  {
    SCOPED_TRACE("standard output");
    LeavesLinesOutOfAPipeNobodyReads(TStandardStream::kOutput, STDOUT_FILENO, "standard output");
  }
  {
    SCOPED_TRACE("standard error");
    LeavesLinesOutOfAPipeNobodyReads(TStandardStream::kError, STDERR_FILENO, "standard error");
  }
}

// A pipe whose reader goes away: the writer is not ended by it (SIGPIPE), the first line that finds it
// gone says so and the next ones are dropped without a try, and the stream pointed anew takes lines again.
TEST(StandardStreams, AReaderThatGoesAwayStopsTheStreamAndEndsNothing) {
  for (const TStandardStream stream : {TStandardStream::kOutput, TStandardStream::kError}) {
    const int streamDescriptor = stream == TStandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    SCOPED_TRACE(streamDescriptor);
    EXPECT_EXIT(
        {
          PrepareStandardStreams();
          int first[2];
          int second[2];
          if (pipe(first) != 0 || pipe(second) != 0) std::_Exit(10);
          dup2(first[1], streamDescriptor);
          close(first[1]);
          const auto fate = [stream](const char* text) { return WriteStandardLine(stream, text, std::strlen(text)); };
          if (fate("read") != TLineFate::kWritten) std::_Exit(11);
          close(first[0]);
          if (fate("gone") != TLineFate::kWentAway) std::_Exit(12);
          if (fate("still gone") != TLineFate::kGone) std::_Exit(13);
          dup2(second[1], streamDescriptor);
          if (fate("anew") != TLineFate::kWritten) std::_Exit(14);
          char text[6] = {};
          std::_Exit(read(second[0], text, 5) == 5 && std::string(text) == "anew\n" ? 0 : 15);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Descriptors 0-2 that a launcher left closed are filled with /dev/null, so the next file opened gets a
// descriptor of its own; those left open stay as they were.
TEST(StandardStreams, ClosedStandardDescriptorsAreFilledBeforeAnyFileTakesTheirPlace) {
  const std::vector<std::vector<int>> closedSets = {{1, 2}, {2}, {1}, {0}, {0, 1, 2}, {}};
  for (const std::vector<int>& closed : closedSets) {
    std::string name;
    for (const int descriptor : closed) name += std::to_string(descriptor) + " ";
    SCOPED_TRACE("closed: " + name);
    EXPECT_EXIT(
        {
          int marker[2];
          if (pipe(marker) != 0) std::_Exit(10);
          // A descriptor left open keeps what it was: here, all are first pointed at the marker pipe.
          for (const int descriptor : {0, 1, 2}) dup2(marker[0], descriptor);
          for (const int descriptor : closed) close(descriptor);
          PrepareStandardStreams();
          const int file = open("/dev/null", O_RDONLY);
          if (file <= 2) std::_Exit(11);
          for (const int descriptor : {0, 1, 2}) {
            struct stat info {};
            struct stat null {};
            struct stat pipeInfo {};
            if (fstat(descriptor, &info) != 0 || stat("/dev/null", &null) != 0 || fstat(marker[0], &pipeInfo) != 0) {
              std::_Exit(12);
            }
            const bool wasClosed = std::find(closed.begin(), closed.end(), descriptor) != closed.end();
            const struct stat& expected = wasClosed ? null : pipeInfo;
            if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) std::_Exit(20 + descriptor);
          }
          struct sigaction pipeAction {};
          sigaction(SIGPIPE, nullptr, &pipeAction);
          std::_Exit(pipeAction.sa_handler == SIG_IGN ? 0 : 13);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace TS50
