#include "sys/os/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/foreign_stream.h"

namespace TS50 {
namespace {

short PollForWriting(int descriptor) {
  pollfd entry{descriptor, POLLOUT, 0};
  return poll(&entry, 1, 0) > 0 ? entry.revents : 0;
}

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
// of those left out before it, or, when the program ends instead (`lineAfter` false), the count goes at its
// end. Every line read is whole.
void LeavesLinesOutOfAPipeNobodyReads(TStandardStream stream, int streamDescriptor, const std::string& name,
                                      bool lineAfter) {
  int lines[2];
  int report[2];
  int go[2];
  ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  // Nothing of this process's own buffered output goes into the pipe at the child's exit.
  std::fflush(nullptr);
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
    if (!lineAfter) std::exit(secondLeftOut ? 0 : 2);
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
  EXPECT_EQ(Drain(lines[0]),
            "(2 lines left out here: " + name + " was not being read)\n" + (lineAfter ? "after\n" : ""));
  for (const int descriptor : {lines[0], report[0], go[1]}) close(descriptor);
}

TEST(StandardStreams, APipeNobodyReadsLeavesLinesOutCountedInsteadOfWaiting) {
  for (const bool lineAfter : {true, false}) {
    SCOPED_TRACE(lineAfter ? "a line after" : "the end after");
    {
      SCOPED_TRACE("standard output");
      LeavesLinesOutOfAPipeNobodyReads(TStandardStream::kOutput, STDOUT_FILENO, "standard output", lineAfter);
    }
    {
      SCOPED_TRACE("standard error");
      LeavesLinesOutOfAPipeNobodyReads(TStandardStream::kError, STDERR_FILENO, "standard error", lineAfter);
    }
  }
}

// A pipe whose reader goes away, leaving lines unread in it: the writer is not ended by it (SIGPIPE), the
// first line that finds it gone says so (a long one too, which the pipe could not have taken whole) and the
// next ones are dropped without a try, and the stream pointed anew takes lines again.
TEST(StandardStreams, AReaderThatGoesAwayStopsTheStreamAndEndsNothing) {
  for (const TStandardStream stream : {TStandardStream::kOutput, TStandardStream::kError}) {
    for (const std::string& gone : {std::string("gone"), std::string(8000, 'g')}) {
      const int streamDescriptor = stream == TStandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
      SCOPED_TRACE(streamDescriptor);
      SCOPED_TRACE(gone.size());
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
            if (fate(gone.c_str()) != TLineFate::kWentAway) std::_Exit(12);
            if (fate("still gone") != TLineFate::kGone) std::_Exit(13);
            dup2(second[1], streamDescriptor);
            if (fate("anew") != TLineFate::kWritten) std::_Exit(14);
            char text[6] = {};
            std::_Exit(read(second[0], text, 5) == 5 && std::string(text) == "anew\n" ? 0 : 15);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

// Many threads writing lines at once to standard output redirected to a regular file: a file takes every
// line, so none is left out, however closely the threads follow one another on the stream (each gives it
// back and asks for it again at once, while the others wait for it).
TEST(StandardStreams, ThreadsWritingAtOnceToAFileLoseNoLine) {
  EXPECT_EXIT(
      {
        constexpr int kThreads = 16;
        constexpr int kLinesEach = 20000;
        char path[] = "/tmp/streams-XXXXXX";
        const int file = mkstemp(path);
        if (file < 0) std::_Exit(10);
        unlink(path);
        dup2(file, STDOUT_FILENO);
        // Made beforehand, so that each thread gives the stream back and asks for it again at once.
        std::vector<std::vector<std::string>> lines(kThreads);
        for (int thread = 0; thread < kThreads; ++thread) {
          for (int line = 0; line < kLinesEach; ++line) {
            lines[thread].push_back(std::to_string(thread) + " " + std::to_string(line));
          }
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> writers;
        for (int thread = 0; thread < kThreads; ++thread) {
          writers.emplace_back([&, thread] {
            while (!go.load()) std::this_thread::yield();
            for (const std::string& text : lines[thread]) {
              WriteStandardLine(TStandardStream::kOutput, text.data(), text.size());
            }
          });
        }
        go.store(true);
        for (std::thread& writer : writers) writer.join();
        std::string written(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
        if (pread(file, written.data(), written.size(), 0) != static_cast<ssize_t>(written.size())) std::_Exit(11);
        // Each thread's lines in its own order, and nothing else.
        std::vector<int> next(kThreads, 0);
        std::size_t at = 0;
        while (at < written.size()) {
          const std::size_t end = written.find('\n', at);
          const std::string line = written.substr(at, end - at);
          int thread = -1;
          int number = -1;
          if (end == std::string::npos || std::sscanf(line.c_str(), "%d %d", &thread, &number) != 2 || thread < 0 ||
              thread >= kThreads || number != next[thread]) {
            std::fprintf(stderr, "unexpected line: %s\n", line.c_str());
            std::_Exit(12);
          }
          ++next[thread];
          at = end + 1;
        }
        for (int thread = 0; thread < kThreads; ++thread) {
          if (next[thread] != kLinesEach) std::_Exit(13);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A writer that holds the stream past another's bound (here, held inside the stream's reopening) makes that
// other's line left out, counted with the true reason: the stream itself was read all along.
TEST(StandardStreams, ALineWhoseWriterWaitedPastItsBoundIsCountedAsHeldByAnotherWriter) {
  EXPECT_EXIT(
      {
        alarm(120);
        static std::atomic<bool> holding{false};
        static std::atomic<bool> letGo{false};
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(10);
        dup2(ends[1], STDERR_FILENO);
        SetStreamReopenHook([](int) {
          holding.store(true);
          while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        const auto say = [](const char* text) {
          return WriteStandardLine(TStandardStream::kError, text, std::strlen(text));
        };
        TLineFate first = TLineFate::kLeftOut;
        std::thread holder([&] { first = say("first"); });
        while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const TLineFate second = say("second");
        letGo.store(true);
        holder.join();
        SetStreamReopenHook(nullptr);
        if (first != TLineFate::kWritten || second != TLineFate::kLeftOut || say("third") != TLineFate::kWritten) {
          std::_Exit(11);
        }
        // The count goes with the first line written after the other's was left out: "first" itself, whose
        // writer chose the stream then.
        const std::string expected =
            "(1 line left out here: standard error was held by another writer)\nfirst\nthird\n";
        std::string got(expected.size() + 1, '\0');
        const ssize_t count = read(ends[0], got.data(), got.size());
        got.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (got != expected) std::_Exit(12);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A long line to a pipe with a little room, after lines left out: each line left out is counted once,
// where the reader sees it, and no line is left cut. A line the pipe holds goes whole or not at all; one
// longer than the pipe holds can only go in part, and is ended and counted by the end.
TEST(StandardStreams, ALongLineToAPipeWithLittleRoomIsCountedOnceAndNeverLeftCut) {
  const std::string count = " left out here: standard output was not being read)\n";
  const std::string noRoom = "(1 line left out here: standard output had no room for the whole line)\n";
  struct TCase {
    std::size_t longLine;
    std::string tail;  // what the reader gets after the short lines and the count of those left out
  };
  const TCase cases[] = {
      {8000, "(3 lines" + count + noRoom},
      {70000, "(3 lines" + count + "<part of the long line>\n(1 line" + count},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.longLine);
    EXPECT_EXIT(
        {
          int ends[2];
          if (pipe(ends) != 0) std::_Exit(10);
          dup2(ends[1], STDOUT_FILENO);
          fcntl(ends[0], F_SETFL, O_NONBLOCK);
          const std::string shortLine(200, 'x');
          int leftOut = 0;
          const auto say = [&leftOut](const std::string& text) {
            if (WriteStandardLine(TStandardStream::kOutput, text.data(), text.size()) == TLineFate::kLeftOut) {
              ++leftOut;
            }
          };
          while (leftOut < 3) say(shortLine);
          std::string got(4096, '\0');
          if (read(ends[0], got.data(), got.size()) != 4096) std::_Exit(11);
          say(std::string(row.longLine, 'y'));
          got += Drain(ends[0]);
          DrainStandardStreams();
          got += Drain(ends[0]);
          std::size_t at = 0;
          while (got.compare(at, shortLine.size() + 1, shortLine + "\n") == 0) at += shortLine.size() + 1;
          std::string tail = got.substr(at);
          const std::size_t part = tail.find('y');
          if (part != std::string::npos) {
            const std::size_t partEnd = tail.find('\n', part);
            if (partEnd == std::string::npos || partEnd - part >= row.longLine ||
                tail.find_first_not_of('y', part) != partEnd) {
              std::_Exit(12);
            }
            tail.replace(part, partEnd - part, "<part of the long line>");
          }
          if (tail != row.tail) {
            std::fprintf(stderr, "got: %s\n", tail.c_str());
            std::_Exit(13);
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A line longer than a pipe takes at once whole, left out as the pipe held a line its reader had not read
// yet, while the reader reads on (`game | cat`): its count names what kept it out, not a reader that did
// not read.
TEST(StandardStreams, ALongLineLeftOutOfAPipeThatIsReadIsCountedAsNoRoom) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(10);
        dup2(ends[1], STDOUT_FILENO);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        const auto say = [](const std::string& text) {
          return WriteStandardLine(TStandardStream::kOutput, text.data(), text.size());
        };
        if (say("unread") != TLineFate::kWritten || say(std::string(PIPE_BUF + 1, 'y')) != TLineFate::kLeftOut) {
          std::_Exit(11);
        }
        std::string got = Drain(ends[0]);
        if (say("after") != TLineFate::kWritten) std::_Exit(12);
        got += Drain(ends[0]);
        if (got != "unread\n(1 line left out here: standard output had no room for the whole line)\nafter\n") {
          std::fprintf(stderr, "got: %s\n", got.c_str());
          std::_Exit(13);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A terminal that hangs up (the window the game runs in is closed) is a reader gone, as a pipe's: the first
// line that finds it so says so, the stream takes nothing more, and the end counts no line as unread. On
// its own side it is written directly; its master side, whose terminal side is closed, by a writer thread.
TEST(StandardStreams, ATerminalThatHangsUpIsAReaderGone) {
  for (const bool master : {false, true}) {
    SCOPED_TRACE(master ? "the master side" : "the terminal side");
    EXPECT_EXIT(
        {
          alarm(120);
          static std::string said;
          int ends[2];
          if (!MakeTerminalMasterStream(ends)) std::_Exit(10);
          const int written = master ? ends[1] : ends[0];
          dup2(written, STDERR_FILENO);
          close(written);
          const auto say = [](const char* text) {
            return WriteStandardLine(TStandardStream::kError, text, std::strlen(text));
          };
          if (say("before") != TLineFate::kWritten) std::_Exit(11);
          close(master ? ends[0] : ends[1]);
          // A writer thread takes lines until it has met the hang-up.
          TLineFate fate = TLineFate::kWritten;
          while ((fate = say("after")) == TLineFate::kWritten) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          if (fate != TLineFate::kWentAway) std::_Exit(12);
          if (say("still") != TLineFate::kGone) std::_Exit(13);
          SetUncountedLinesSink([](const char* text) { said += std::string(text) + "\n"; });
          DrainStandardStreams();
          if (!said.empty()) {
            std::fprintf(stderr, "said: %s", said.c_str());
            std::_Exit(14);
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Lines left out of a stream that takes not even their count by the end are counted where it goes
// instead: the debug log's file.
TEST(StandardStreams, ACountNoStreamTookByTheEndGoesToTheSink) {
  EXPECT_EXIT(
      {
        static std::string said;
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(10);
        dup2(ends[1], STDOUT_FILENO);
        // Lines that fill the pipe's pages to their last byte: not even a count finds room.
        const std::string line(255, 'x');
        for (int leftOut = 0; leftOut < 2;) {
          if (WriteStandardLine(TStandardStream::kOutput, line.data(), line.size()) == TLineFate::kLeftOut) ++leftOut;
        }
        SetUncountedLinesSink([](const char* text) { said += std::string(text) + "\n"; });
        DrainStandardStreams();
        const std::string expected =
            "(2 lines left out at the end, uncounted on the stream: standard output was not being read)\n";
        std::_Exit(said == expected ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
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

// A stream the program cannot open again (another user's pipe, or terminal stopped with Ctrl-S), nobody
// reading: long lines never hold the writer, which leaves out what its own writer thread cannot take yet.
// Once a reader comes, every line arrives whole or is counted as left out, none lost without a word.
TEST(StandardStreams, AStreamThatCannotBeOpenedAgainNeverWaitsOnItsReader) {
  if (!CanMakeForeignStreams()) GTEST_SKIP() << "only root can hand itself another user's stream";
  struct TCase {
    const char* name;
    TStandardStream stream;
    bool terminal;
    std::size_t lineSize;
  };
  const TCase cases[] = {
      {"standard output, another user's pipe", TStandardStream::kOutput, false, 5000},
      {"standard error, another user's pipe", TStandardStream::kError, false, 20000},
      {"standard output, another user's terminal stopped", TStandardStream::kOutput, true, 5000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int streamDescriptor = c.stream == TStandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    const std::string streamName = c.stream == TStandardStream::kOutput ? "standard output" : "standard error";
    EXPECT_EXIT(
        {
          // A writer that waits for a reader never gets to one: this ends it, and the case fails.
          alarm(120);
          int readEnd = -1;
          int writeEnd = -1;
          if (c.terminal) {
            readEnd = posix_openpt(O_RDWR | O_NOCTTY);
            if (readEnd < 0 || grantpt(readEnd) != 0 || unlockpt(readEnd) != 0) std::_Exit(10);
            writeEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY);
            termios modes {};
            if (writeEnd < 0 || tcgetattr(writeEnd, &modes) != 0) std::_Exit(10);
            cfmakeraw(&modes);
            modes.c_iflag |= IXON;
            if (tcsetattr(writeEnd, TCSANOW, &modes) != 0 || fchown(writeEnd, 65534, 65534) != 0) std::_Exit(10);
            // Ctrl-S typed: the terminal takes nothing until Ctrl-Q.
            if (write(readEnd, "\x13", 1) != 1) std::_Exit(10);
            while ((PollForWriting(writeEnd) & POLLOUT) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          } else {
            int ends[2];
            if (!MakePipeOfAnotherUser(ends)) std::_Exit(10);
            readEnd = ends[0];
            writeEnd = ends[1];
          }
          if (dup2(writeEnd, streamDescriptor) < 0 || !DropPermissionOverrideHere()) std::_Exit(11);
          const std::string line(c.lineSize, 'x');
          int tries = 0;
          int leftOut = 0;
          for (; tries < 100; ++tries) {
            if (WriteStandardLine(c.stream, line.data(), line.size()) == TLineFate::kLeftOut) ++leftOut;
          }
          if (leftOut == 0) std::_Exit(12);
          // The reader comes.
          if (c.terminal && write(readEnd, "\x11", 1) != 1) std::_Exit(13);
          std::string received;
          std::thread reader([&] {
            char buffer[65536];
            while (received.size() < 6 || received.compare(received.size() - 6, 6, "after\n") != 0) {
              const ssize_t count = read(readEnd, buffer, sizeof buffer);
              if (count <= 0) return;
              received.append(buffer, static_cast<std::size_t>(count));
            }
          });
          while (WriteStandardLine(c.stream, "after", 5) == TLineFate::kLeftOut) {
            ++tries;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          reader.join();
          int whole = 0;
          int counted = 0;
          std::size_t at = 0;
          while (at < received.size()) {
            const std::size_t end = received.find('\n', at);
            if (end == std::string::npos) std::_Exit(14);
            const std::string got = received.substr(at, end - at);
            at = end + 1;
            int count = 0;
            char tail[128] = {};
            if (got == line) {
              ++whole;
            } else if (std::sscanf(got.c_str(), "(%d %127[^)])", &count, tail) == 2 &&
                       tail == std::string(count == 1 ? "line" : "lines") + " left out here: " + streamName +
                                   " was not being read") {
              counted += count;
            } else if (got != "after" || at != received.size()) {
              std::_Exit(15);
            }
          }
          std::_Exit(whole + counted == tries && whole > 0 ? 0 : 16);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A terminal that is both standard output and error, served by their writer threads (its master side):
// long lines, written in pieces, come whole, never split by a line of the other stream's. Standard output's
// first line, longer than the terminal holds unread, is already going when standard error writes its own
// first line: each writer knows from its first line on that it shares the terminal.
TEST(StandardStreams, ATerminalThatIsBothStreamsGetsEveryLongLineWhole) {
  EXPECT_EXIT(
      {
        alarm(120);
        int ends[2];
        if (!MakeTerminalMasterStream(ends)) std::_Exit(10);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        // Within what each stream's writer thread may have waiting (kStandardStreamQueueLimit), read or not.
        constexpr int kLinesEach = 10;
        const auto line = [](int stream, int index) {
          return std::string(index == 0 ? 100000 : 10000, stream == 0 ? 'o' : 'e') + std::to_string(index);
        };
        const auto say = [&line](int stream, int index) {
          const std::string text = line(stream, index);
          WriteStandardLine(stream == 0 ? TStandardStream::kOutput : TStandardStream::kError, text.data(),
                            text.size());
        };
        say(0, 0);
        // Its writer thread has begun it.
        pollfd begun {};
        begun.fd = ends[0];
        begun.events = POLLIN;
        if (poll(&begun, 1, -1) != 1) std::_Exit(10);
        say(1, 0);
        std::string received;
        std::thread reader([&] {
          char buffer[65536];
          while (std::count(received.begin(), received.end(), '\n') < 2 * kLinesEach) {
            const ssize_t count = read(ends[0], buffer, sizeof buffer);
            if (count <= 0) return;
            received.append(buffer, static_cast<std::size_t>(count));
          }
        });
        std::thread output([&] {
          for (int index = 1; index < kLinesEach; ++index) say(0, index);
        });
        for (int index = 1; index < kLinesEach; ++index) say(1, index);
        output.join();
        reader.join();
        int next[2] = {};
        for (std::size_t at = 0; at < received.size();) {
          const std::size_t end = received.find('\n', at);
          const std::string got = received.substr(at, end - at);
          at = end + 1;
          const int stream = got.empty() || got[0] == 'o' ? 0 : 1;
          if (got != line(stream, next[stream]++)) std::_Exit(11);
        }
        std::_Exit(next[0] == kLinesEach && next[1] == kLinesEach ? 0 : 12);
      },
      ::testing::ExitedWithCode(0), "");
}

// The writer opens a pipe or terminal again for a description of its own only when what it opens is what
// it looked at: the descriptor pointed elsewhere in between (a test capturing the stream, say) is written
// through the stream's own descriptor, so nothing overwrites what others wrote there; a terminal's master
// side, which opens again as a new terminal, is written where its reader reads.
TEST(StandardStreams, AStreamIsOpenedAgainOnlyAsWhatWasLookedAt) {
  EXPECT_EXIT(
      {
        alarm(120);
        static int captured = -1;
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(10);
        char path[] = "/tmp/streams-XXXXXX";
        captured = mkstemp(path);
        if (captured < 0) std::_Exit(10);
        unlink(path);
        dup2(ends[1], STDERR_FILENO);
        SetStreamReopenHook([](int descriptor) { dup2(captured, descriptor); });
        const auto say = [](const char* text) { return WriteStandardLine(TStandardStream::kError, text, std::strlen(text)); };
        if (say("first") != TLineFate::kWritten) std::_Exit(11);
        SetStreamReopenHook(nullptr);
        const auto held = [] {
          std::string text(64, '\0');
          const ssize_t count = pread(captured, text.data(), text.size(), 0);
          return text.substr(0, count > 0 ? static_cast<std::size_t>(count) : 0);
        };
        while (held() != "first\n") std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (write(STDERR_FILENO, "own\n", 4) != 4 || say("second") != TLineFate::kWritten) std::_Exit(12);
        if (held() != "first\nown\nsecond\n") std::_Exit(13);

        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(14);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0) std::_Exit(14);
        dup2(master, STDOUT_FILENO);
        if (WriteStandardLine(TStandardStream::kOutput, "typed", 5) != TLineFate::kWritten) std::_Exit(15);
        char typed[16] = {};
        // The terminal reads a line as typed: its own end of line ends it.
        const ssize_t count = read(terminal, typed, sizeof typed - 1);
        std::_Exit(count > 5 && std::string(typed, 5) == "typed" ? 0 : 16);
      },
      ::testing::ExitedWithCode(0), "");
}

// Where /dev/null cannot be opened (a sandbox without it), a closed standard descriptor is filled with a
// pipe: standard input reads as ended, and what goes to standard output or error finds its reader gone;
// never does a file of the program's take its place.
TEST(StandardStreams, WithoutDevNullAClosedDescriptorIsFilledWithAnEndedPipe) {
  if (!CanMakeForeignStreams()) GTEST_SKIP() << "only root can hide /dev/null from itself";
  EXPECT_EXIT(
      {
        // Mounts made here stay in this process's own namespace, never the machine's.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
          std::_Exit(10);
        }
        for (const int descriptor : {0, 1, 2}) close(descriptor);
        if (!PrepareStandardStreams()) std::_Exit(11);
        const int file = open("/proc/self/status", O_RDONLY);
        if (file <= 2) std::_Exit(12);
        for (const int descriptor : {0, 1, 2}) {
          struct stat info {};
          if (fstat(descriptor, &info) != 0 || !S_ISFIFO(info.st_mode)) std::_Exit(20 + descriptor);
        }
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) != 0) std::_Exit(13);
        if (WriteStandardLine(TStandardStream::kOutput, "out", 3) != TLineFate::kWentAway) std::_Exit(14);
        std::_Exit(WriteStandardLine(TStandardStream::kError, "err", 3) == TLineFate::kWentAway ? 0 : 15);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace TS50
