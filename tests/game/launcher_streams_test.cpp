// The game as launchers start it, held as one table of the real program: standard output and standard
// error each a file, a pipe nobody reads, another user's pipe nobody reads (which the game cannot open
// again), a pipe whose reader goes away mid-run, closed, or /dev/full, and a run under nohup, with a main
// script that prints a line and logs one every frame, and long ones now and then. Every row keeps running
// (its frames go on) until SIGTERM asks it to end, then ends in order with status 0, leaving nothing but
// the log, the preferences and an empty lock in its data folder. And the game in the foreground of a
// shell in a terminal that is closed under it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/foreign_stream.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

enum class TWay { kFile, kUnreadPipe, kForeignPipe, kReaderGoes, kClosed, kDevFull };

struct TRow {
  const char* name;
  TWay output;
  TWay errors;
  bool nohup = false;
};

const TRow kRows[] = {
    {"standard output a file", TWay::kFile, TWay::kFile},
    {"standard output a pipe nobody reads", TWay::kUnreadPipe, TWay::kFile},
    {"standard output a pipe whose reader goes", TWay::kReaderGoes, TWay::kFile},
    {"standard output closed", TWay::kClosed, TWay::kFile},
    {"standard output /dev/full", TWay::kDevFull, TWay::kFile},
    {"standard error a pipe nobody reads", TWay::kFile, TWay::kUnreadPipe},
    {"standard output another user's pipe nobody reads", TWay::kForeignPipe, TWay::kFile},
    {"standard error another user's pipe nobody reads", TWay::kFile, TWay::kForeignPipe},
    {"standard error a pipe whose reader goes", TWay::kFile, TWay::kReaderGoes},
    {"standard error closed", TWay::kFile, TWay::kClosed},
    {"standard error /dev/full", TWay::kFile, TWay::kDevFull},
    {"both closed", TWay::kClosed, TWay::kClosed},
    {"under nohup, sent SIGHUP", TWay::kFile, TWay::kFile, true},
};

// A line printed and one logged every frame, so a pipe of 64 KiB fills in a few seconds: each holds about
// 300 bytes, but for every tenth, of 5,000 printed and 20,000 logged: lines longer than a pipe with little
// room left takes at once.
constexpr char kMainScript[] =
    "return function()\n"
    "  local text = string.rep('x', 290)\n"
    "  local long = string.rep('x', 5000)\n"
    "  local longest = string.rep('l', 20000)\n"
    "  local frame = 0\n"
    "  while true do\n"
    "    frame = frame + 1\n"
    "    print('printed ' .. frame .. ' ' .. (frame % 10 == 0 and long or text))\n"
    "    DebugOut('frame ' .. frame .. ' ' .. (frame % 10 == 0 and longest or text))\n"
    "    WaitUntilDrawn()\n"
    "  end\n"
    "end\n";

// The highest frame number the log holds.
int LastFrame(const std::string& log) {
  int last = 0;
  for (size_t at = log.find("frame "); at != std::string::npos; at = log.find("frame ", at + 1)) {
    last = std::max(last, std::atoi(log.c_str() + at + 6));
  }
  return last;
}

// Waits (a minute at most, while the game runs) until the log holds a frame `count` frames past `from`.
bool FramesGoOn(const std::string& logPath, int from, int count, TGameProcess& game) {
  for (int look = 0; look < 6000 && !game.Exited(); ++look) {
    if (LastFrame(ReadTestFile(logPath)) >= from + count) return true;
    game.WaitForExit(10);
  }
  return false;
}

struct TOutcome {
  std::string failure;
  int status = -1;
  std::string log;
  std::string errors;
  std::set<std::string> dataFiles;
  std::uintmax_t lockSize = 0;
  bool skipped = false;  // the machine cannot make the row's streams
};

class LauncherStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path program = folders_.PathOf("program");
    ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, program.string()));
    const fs::path assets = program / "assets";
    fs::copy(SAMPLE_ASSETS_DIR, assets, fs::copy_options::recursive);
    fs::remove(assets / "settings.xml");
    WriteTestFile((assets / "settings.xml").string(),
                  "<?xml version=\"1.0\"?>\n<settings>\n  <audiosink>null</audiosink>\n</settings>\n");
    fs::remove(assets / "scripts/mainloop.lua");
    WriteTestFile((assets / "scripts/mainloop.lua").string(), kMainScript);
  }

  // One row: the game (named Streams<index>: a data folder and log of its own) runs until its frames are
  // seen to go on past what the row does to its streams, then is sent SIGTERM.
  TOutcome RunRow(const TRow& row, int index) const {
    TOutcome outcome;
    const std::string name = "Streams" + std::to_string(index);
    const std::string dataFolder = folders_.PathOf("data/Orrowen Games/" + name);
    const std::string logPath = dataFolder + "/logfile.txt";
    const std::string errorsPath = folders_.PathOf(name + "-errors.txt");
    const std::string outputPath = folders_.PathOf(name + "-output.txt");
    std::vector<int> handed;  // what the game gets copies of, closed here once it has them
    // Of standard output's and standard error's pipes: the read end, never read or let go mid-run, and a
    // copy of the write end, which tells when the pipe is full.
    int readEnds[2] = {-1, -1};
    int writeEnds[2] = {-1, -1};
    const auto hand = [&](TWay way, const std::string& file, int stream) {
      switch (way) {
        case TWay::kFile:
          if (stream == 2) return -1;  // TGameProcess writes the errors file
          handed.push_back(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
          return handed.back();
        case TWay::kUnreadPipe:
        case TWay::kForeignPipe:
        case TWay::kReaderGoes: {
          int ends[2];
          if (way == TWay::kForeignPipe ? !MakePipeOfAnotherUser(ends) : pipe2(ends, O_CLOEXEC) != 0) return -1;
          readEnds[stream - 1] = ends[0];
          writeEnds[stream - 1] = ends[1];
          return ends[1];
        }
        case TWay::kClosed:
          return TLaunchStreams::kClosed;
        case TWay::kDevFull:
          handed.push_back(open("/dev/full", O_WRONLY | O_CLOEXEC));
          return handed.back();
      }
      return -1;
    };
    const bool foreign = row.output == TWay::kForeignPipe || row.errors == TWay::kForeignPipe;
    if (foreign && !CanMakeForeignStreams()) {
      outcome.skipped = true;
      return outcome;
    }
    TLaunchStreams streams;
    streams.withoutPermissionOverride = foreign;
    streams.output = hand(row.output, outputPath, 1);
    streams.errors = hand(row.errors, errorsPath, 2);
    streams.nohup = row.nohup;
    TGameProcess game(folders_.PathOf("program/game"),
                      {"options=gamename=" + name + "&headlessquitafterms=0&quitafterms=0"}, errorsPath,
                      folders_.Path(), streams);
    for (const int descriptor : handed) close(descriptor);
    const auto closePipeEnds = [&] {
      for (int* end : {&readEnds[0], &readEnds[1], &writeEnds[0], &writeEnds[1]}) {
        if (*end >= 0) close(*end);
        *end = -1;
      }
    };
    if (!game.Started()) {
      outcome.failure = "the game did not start";
      return outcome;
    }
    const auto fail = [&](const std::string& why) {
      closePipeEnds();
      outcome.failure = why;
      outcome.log = ReadTestFile(logPath);
      outcome.errors = ReadTestFile(errorsPath);
      return outcome;
    };
    if (!FramesGoOn(logPath, 0, 1, game)) return fail("the main script never ran");
    for (int stream = 0; stream < 2; ++stream) {
      const TWay way = stream == 0 ? row.output : row.errors;
      if ((way == TWay::kUnreadPipe || way == TWay::kForeignPipe) && !WaitForFullPipe(writeEnds[stream], game)) {
        return fail("the pipe never filled");
      }
      if (way == TWay::kReaderGoes) {
        // A line is read, then the reader goes.
        char first[64];
        if (read(readEnds[stream], first, sizeof first) <= 0) return fail("nothing came through the pipe");
        close(readEnds[stream]);
        readEnds[stream] = -1;
      }
    }
    if (row.nohup) game.Signal(SIGHUP);
    // Still running: its frames go on for a second past all that.
    if (!FramesGoOn(logPath, LastFrame(ReadTestFile(logPath)), 60, game)) return fail("its frames stood still");
    // The lock file is the game's alone (it goes at the end): no line of the game's went into it.
    std::error_code error;
    outcome.lockSize = fs::file_size(dataFolder + "/instance.lock", error);
    if (error) return fail("no lock file in the data folder");
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder, error)) {
      outcome.dataFiles.insert(entry.path().filename().string());
    }
    game.Signal(SIGTERM);
    // A guard against hangs only.
    outcome.status = game.WaitForExit(60000);
    closePipeEnds();
    outcome.log = ReadTestFile(logPath);
    outcome.errors = ReadTestFile(errorsPath);
    return outcome;
  }

  TTempDataFolders folders_;
};

TEST_F(LauncherStreamsTest, EveryWayALauncherHandsTheStreamsOverKeepsTheGameRunningUntilAskedToEnd) {
  constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
  std::vector<TOutcome> outcomes(kRowCount);
  constexpr size_t kAtOnce = 6;
  for (size_t first = 0; first < kRowCount; first += kAtOnce) {
    std::vector<std::thread> running;
    for (size_t index = first; index < std::min(first + kAtOnce, kRowCount); ++index) {
      running.emplace_back([&, index] { outcomes[index] = RunRow(kRows[index], static_cast<int>(index)); });
    }
    for (std::thread& thread : running) thread.join();
  }
  for (size_t index = 0; index < kRowCount; ++index) {
    const TRow& row = kRows[index];
    const TOutcome& outcome = outcomes[index];
    SCOPED_TRACE(row.name);
    if (outcome.skipped) {
      std::cout << "Not run here (only root can hand the game another user's pipe): " << row.name << "\n";
      continue;
    }
    const std::string logEnd = outcome.log.substr(outcome.log.size() - std::min<size_t>(outcome.log.size(), 3000));
    const std::string errorsStart = outcome.errors.substr(0, 2000);
    if (!outcome.failure.empty()) {
      ADD_FAILURE() << outcome.failure << "\n" << errorsStart << "\n...\n" << logEnd;
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << errorsStart << "\n...\n" << logEnd;
    EXPECT_NE(outcome.log.find("QuitGame: the window was closed"), std::string::npos) << logEnd;
    EXPECT_EQ(outcome.log.find("Still running"), std::string::npos) << logEnd;
    EXPECT_EQ(outcome.dataFiles, (std::set<std::string>{"instance.lock", "logfile.txt", "prefsdb.dat"}));
    EXPECT_EQ(outcome.lockSize, 0u);
    // The log is the game's own from its first line.
    EXPECT_EQ(outcome.log.find("Debug log: "), std::string::npos) << outcome.log.substr(0, 2000);
    if (row.output == TWay::kReaderGoes) {
      EXPECT_NE(outcome.log.find("Standard output went away"), std::string::npos) << logEnd;
    }
    if (row.errors == TWay::kReaderGoes) {
      EXPECT_NE(outcome.log.find("Standard error went away"), std::string::npos) << logEnd;
    }
  }
  // What the file rows' streams received is whole: a printed line each frame, and the log's lines.
  const std::string printed = ReadTestFile(folders_.PathOf("Streams0-output.txt"));
  EXPECT_EQ(printed.rfind("printed 1 ", 0), 0u) << printed.substr(0, 400);
  EXPECT_NE(ReadTestFile(folders_.PathOf("Streams0-errors.txt")).find("frame 1 "), std::string::npos);
}

// The processes of a session (a terminal's shell and the jobs it started), by their ids.
std::vector<pid_t> ProcessesOfSession(pid_t session) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadTestFile(entry.path().string() + "/stat");
    // pid (name) state ppid pgrp session ...: the name may hold anything but ends at the last ')'.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    int parent = 0;
    int group = 0;
    int itsSession = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %d %d %d", &state, &parent, &group, &itsSession) == 4 &&
        itsSession == session && state != 'Z') {
      found.push_back(std::atoi(name.c_str()));
    }
  }
  return found;
}

// Started from an interactive shell in a terminal, in the foreground, the game has its terminal closed
// under it, as a person closes a terminal's window: the terminal hangs its session up and the shell
// passes the hang-up on to its jobs, so the game is hung up twice within a moment. Each time the run ends
// in order: its log says it was asked to end and the game quit, and its lock is gone.
TEST_F(LauncherStreamsTest, ATerminalClosedUnderTheGameInTheForegroundEndsItInOrder) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "Terminal" + std::to_string(round);
    const std::string dataFolder = folders_.PathOf("data/Orrowen Games/" + name);
    const std::string logPath = dataFolder + "/logfile.txt";
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
      // The shell leads a session of its own, whose controlling terminal is the one opened first.
      setsid();
      const int own = open(terminal.c_str(), O_RDWR);
      if (own < 0) _exit(126);
      for (const int descriptor : {0, 1, 2}) dup2(own, descriptor);
      for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        std::signal(signal, SIG_DFL);
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execlp("bash", "bash", "--norc", "--noprofile", "-i", nullptr);
      _exit(127);
    }
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + folders_.PathOf("program/game") + "' '" +
                                "options=gamename=" + name + "&headlessquitafterms=0&quitafterms=0'\n";
    ASSERT_EQ(write(master, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    // Its frames go on (a minute at most).
    bool running = false;
    for (int look = 0; look < 6000 && !running; ++look) {
      running = LastFrame(ReadTestFile(logPath)) >= 30;
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(master);
    // It ends (a minute at most): nothing of the session is left.
    bool ended = false;
    for (int look = 0; look < 6000 && !ended; ++look) {
      ended = ProcessesOfSession(shell).empty();
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const pid_t left : ProcessesOfSession(shell)) kill(left, SIGKILL);
    waitpid(shell, nullptr, 0);
    const std::string log = ReadTestFile(logPath);
    const std::string logEnd = log.substr(log.size() - std::min<size_t>(log.size(), 3000));
    ASSERT_TRUE(running) << logEnd;
    EXPECT_TRUE(ended) << logEnd;
    EXPECT_NE(log.find("Asked to end: closing the window"), std::string::npos) << logEnd;
    EXPECT_NE(log.find("QuitGame: the window was closed"), std::string::npos) << logEnd;
    EXPECT_EQ(log.find("Still running"), std::string::npos) << logEnd;
    EXPECT_FALSE(fs::exists(dataFolder + "/instance.lock"));
  }
}

}  // namespace
}  // namespace TS50
