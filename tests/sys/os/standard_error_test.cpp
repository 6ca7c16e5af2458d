#include "sys/os/standard_error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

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

// Standard error a pipe nobody reads: a child process writes lines until one is left out, which it must
// find out at once rather than wait for a reader; once the pipe has room again, the next line goes with
// the count of those left out before it, and every line read is whole.
TEST(StandardError, APipeNobodyReadsLeavesLinesOutCountedInsteadOfWaiting) {
  int lines[2];
  int report[2];
  int go[2];
  ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(lines[1], STDERR_FILENO);
    const std::string line(200, 'x');
    int written = 0;
    while (WriteStandardErrorLine(line.data(), line.size())) ++written;
    const bool secondLeftOut = !WriteStandardErrorLine(line.data(), line.size());
    // Told to go on once the parent has emptied the pipe.
    char goOn = 0;
    if (write(report[1], &written, sizeof written) != sizeof written || read(go[0], &goOn, 1) != 1) _exit(3);
    _exit(secondLeftOut && WriteStandardErrorLine("after", 5) ? 0 : 2);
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
  EXPECT_EQ(Drain(lines[0]), "(2 lines left out here: standard error was not being read)\nafter\n");
  for (const int descriptor : {lines[0], report[0], go[1]}) close(descriptor);
}

}  // namespace
}  // namespace TS50
