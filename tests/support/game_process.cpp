/*
 * Starts a program through env in the background and gives tests bounded waits on what it does.
 * Both constructors build one list of words, env's options first and the program with its
 * arguments last, and Spawn turns it into a child whose pid the object keeps. WaitForExit is the
 * one place that records an exit, so Exited() turns true only through a call of it. The waits look
 * again every 10 ms, so none of them blocks past its bound for long.
 */
#include "tests/support/game_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

#include "tests/support/file_tree.h"
#include "tests/support/foreign_stream.h"

extern "C" char** environ;

namespace TS50 {

namespace {

// The first words of the command line: env, which sets the environment and the signals up for the program.
std::vector<std::string> EnvironmentWords(const std::string& runtimeFolder, const std::string& display) {
  // A signal ignored by the parent stays ignored across exec, so env has to put these back. env
  // wants its options first, then NAME=value words, then the command: keep that order when adding
  // words.
  std::vector<std::string> words = {"env", "--default-signal=INT,HUP,TERM,PIPE", "-u", "DISPLAY", "-u",
                                    "WAYLAND_DISPLAY"};
  if (runtimeFolder.empty()) {
    words.insert(words.end(), {"-u", "XDG_RUNTIME_DIR"});
  } else {
    words.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
  }
  // env applies its -u options before the assignments, so DISPLAY, unset above, can still be given
  // here.
  if (!display.empty()) {
    // The display libraries keep allocations to the end of the process, so leaks are not looked for there.
    words.insert(words.end(), {"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"});
  }
  return words;
}

// Returns the child's pid, or -1. A pid means only that env started: when env cannot find the
// program it exits with 127, which WaitForExit then returns. `words` must outlive the call, as
// argv points into its strings.
pid_t Spawn(std::vector<std::string> words, const std::string& errors, const TLaunchStreams& streams) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // kClosed (-2) needs its own test, or it would share the last branch with -1. The actions run in
  // the order added, output before errors.
  if (streams.output == TLaunchStreams::kClosed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (streams.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (streams.errors == TLaunchStreams::kClosed) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else if (streams.errors >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.errors, 2);
  } else {
    // O_TRUNC empties the file at each start, so a wait for text cannot find what an earlier run
    // wrote.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, "env", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

TGameProcess::TGameProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& errors, const std::string& runtimeFolder,
                           const std::string& display, int errorsDescriptor) {
  std::vector<std::string> words = EnvironmentWords(runtimeFolder, display);
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_ = Spawn(std::move(words), errors, {-1, errorsDescriptor, false, false});
}

TGameProcess::TGameProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& errors, const std::string& runtimeFolder,
                           const TLaunchStreams& streams) {
  std::vector<std::string> words = EnvironmentWords(runtimeFolder, "");
  if (streams.withoutPermissionOverride) {
    words.insert(words.end(), std::begin(kWithoutPermissionOverride), std::end(kWithoutPermissionOverride));
  }
  // nohup has to follow env: env resets HUP to its default, and nohup then ignores it for the
  // program. Both exec what they run, so the pid stays the same.
  if (streams.nohup) words.push_back("nohup");
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_ = Spawn(std::move(words), errors, streams);
}

TGameProcess::~TGameProcess() {
  // Once waited for, a pid may be given to another process, hence the test of exited_. The waitpid
  // after the kill leaves no zombie.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void TGameProcess::Signal(int signal) const {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

// A process ended by a signal also gives -1, but Exited() is then true, unlike after a timeout.
// Later calls return the stored status at once. With a limit of 0 the loop never looks.
int TGameProcess::WaitForExit(int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (pid_ > 0 && !exited_ && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

bool WaitForFullPipe(int writeEnd, TGameProcess& game) {
  for (int look = 0; look < 6000 && !game.Exited(); ++look) {
    pollfd entry{writeEnd, POLLOUT, 0};
    if (poll(&entry, 1, 0) >= 0 && (entry.revents & POLLOUT) == 0) return true;
    // Serves as the pause between looks and also notices the game's end, without which Exited()
    // would not change: 6000 looks of 10 ms make the minute.
    game.WaitForExit(10);
  }
  return false;
}

bool LinkProgram(const std::string& executable, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path program = fs::path(folder) / "game";
  // An error from making the folder is overwritten here, but shows again as a failed link and
  // copy. An existing `game` is not replaced: both calls fail and the answer is false.
  fs::create_hard_link(executable, program, error);
  if (error) fs::copy_file(executable, program, error);
  return !error;
}

bool WaitForText(const std::string& path, const std::string& text, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadTestFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void WithLongerLimitsWhileTheyMeetTheStart(int limitMs, const std::function<bool(int limitMs)>& attempt) {
  // From 500 the attempts get 500, 2000 and 8000. The last answer is not passed on, so the
  // caller's own checks must judge that run.
  for (int tries = 0; tries < 3 && attempt(limitMs); ++tries) limitMs *= 4;
}

}  // namespace TS50
