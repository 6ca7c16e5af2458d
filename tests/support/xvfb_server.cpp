#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/file_tree.h"

extern "C" char** environ;

namespace TS50 {
namespace {

// The server writes its display number to this descriptor once it accepts connections.
constexpr int kDisplayDescriptor = 3;
// Far above what a server needs to start, even on a loaded machine.
constexpr int kStartLimitMs = 30000;

std::string ErrorsFile(const std::string& folder) { return folder + "/xvfb-errors.txt"; }

// The display number the server writes, up to its newline; empty when it ends or stays silent.
std::string ReadDisplayNumber(int descriptor) {
  std::string number;
  pollfd waiting{descriptor, POLLIN, 0};
  while (poll(&waiting, 1, kStartLimitMs) > 0) {
    char c = 0;
    if (read(descriptor, &c, 1) != 1) return "";
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

}  // namespace

bool XvfbInstalled() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

TXvfbServer::TXvfbServer(const std::string& screenSize, const std::string& screenFolder) : folder_(screenFolder) {
  std::filesystem::create_directories(folder_);
  // An earlier server's screen is never mistaken for this one's.
  std::filesystem::remove(XvfbScreenFile(folder_));
  int pipeEnds[2];
  // Both ends close in the server but for the copy it writes to.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(kDisplayDescriptor), "-screen", "0",
                                    screenSize + "x24", "-fbdir", folder_, "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, ErrorsFile(folder_).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], kDisplayDescriptor);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (pid_ > 0) {
    const std::string number = ReadDisplayNumber(pipeEnds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  close(pipeEnds[0]);
}

TXvfbServer::~TXvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string TXvfbServer::Errors() const { return ReadTestFile(ErrorsFile(folder_)); }

bool TXvfbServer::ReadScreen(TXScreen* screen, std::string* error) const {
  return ReadXwdScreen(XvfbScreenFile(folder_), screen, error);
}

}  // namespace TS50
