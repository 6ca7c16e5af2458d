/*
 * Makes streams for handing to a child process and reads back what the child wrote. Pipes and
 * terminals leave here as plain descriptors that the caller must close. Changes of file-system
 * user or capabilities touch the calling thread alone.
 */
#include "tests/support/foreign_stream.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace TS50 {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

bool CanMakeForeignStreams() { return geteuid() == 0; }

bool MakeTerminalMasterStream(int ends[2]) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  int terminal = -1;
  termios modes {};
  if (grantpt(master) == 0 && unlockpt(master) == 0) terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0 && tcgetattr(terminal, &modes) == 0) {
    // What is written to the master is the terminal's input, which would otherwise be held back
    // until a newline and have control characters acted on.
    cfmakeraw(&modes);
    if (tcsetattr(terminal, TCSANOW, &modes) == 0) {
      ends[0] = terminal;
      ends[1] = master;
      return true;
    }
  }
  if (terminal >= 0) close(terminal);
  close(master);
  return false;
}

std::string ReadTerminalUntilEnded(const int ends[2], pid_t child, int* status) {
  constexpr char kMark[] = "\x01the terminal's end\x01";
  const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string received;
  bool ended = false;
  char buffer[65536];
  while (!(ended && received.ends_with(kMark)) && std::chrono::steady_clock::now() < giveUpAt) {
    pollfd entry{ends[0], POLLIN, 0};
    // The short wait lets the loop notice the child's end even when no output comes.
    if (poll(&entry, 1, 10) > 0) {
      const ssize_t count = read(ends[0], buffer, sizeof buffer);
      if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
    }
    if (!ended && waitpid(child, status, WNOHANG) == child) {
      ended = true;
      // Written only after the child has ended, so the mark queues behind all the child's output;
      // once it is read, nothing of that output is still on its way.
      if (write(ends[1], kMark, sizeof kMark - 1) != static_cast<ssize_t>(sizeof kMark - 1)) break;
    }
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, status, 0);
  }
  if (received.ends_with(kMark)) received.resize(received.size() - (sizeof kMark - 1));
  return received;
}

bool MakePipeOfAnotherUser(int ends[2]) {
  if (!CanMakeForeignStreams()) return false;
  // The file-system user is the calling thread's alone, and gives a new pipe its owner.
  setfsuid(kNobody);
  const bool made = pipe2(ends, O_CLOEXEC) == 0;
  // Restored whether or not the pipe was made, or the thread's later file access would still run
  // as the other user.
  setfsuid(0);
  return made;
}

bool DropPermissionOverrideHere() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Capabilities span two 32-bit words; number 1 is bit 1 of word 0, mask 0x2. The permitted set
  // is left as it was.
  data[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace TS50
