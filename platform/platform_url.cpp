// The platform object: opening addresses in the user's browser, without a shell.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "core/base/log.h"
#include "platform/platform.h"

extern char** environ;

namespace TS50 {
namespace {

// The program that opens an address with the desktop's chosen browser.
constexpr char kDesktopOpener[] = "xdg-open";

// Starts program with the one argument, never through a shell; the child is reaped in the background.
// It starts with every signal open: the thread that starts it blocks the termination signals while a
// watching thread takes them, and a browser that inherited that would outlive a Ctrl-C or a logout. The
// game ignores SIGPIPE for its own streams' sake; the browser gets it back as the system sets it.
bool SpawnProgram(const std::string& program, const std::string& argument) {
  std::string programCopy = program;
  std::string argumentCopy = argument;
  char* const arguments[] = {programCopy.data(), argumentCopy.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

TProgramLauncher& Launcher() {
  static TProgramLauncher launcher = SpawnProgram;
  return launcher;
}

bool StartsWithIgnoringCase(const TString& text, const char* prefix) {
  return text.Find(prefix, kIgnoreCase | kAnchored, 0) == 0;
}

// Web and mail addresses only, and nothing a program could read as more than one address.
bool IsOpenableAddress(const TString& url) {
  if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://") &&
      !StartsWithIgnoringCase(url, "mailto:")) {
    return false;
  }
  for (const char* byte = url.CStr(); *byte != '\0'; ++byte) {
    const unsigned char value = static_cast<unsigned char>(*byte);
    if (value < 0x20 || value == 0x7F) return false;
  }
  return true;
}

}  // namespace

void SetProgramLauncher(TProgramLauncher launcher) { Launcher() = launcher ? std::move(launcher) : SpawnProgram; }

bool TWinPlatform::LaunchURL(const TString& url) {
  if (!IsOpenableAddress(url)) {
    DebugLog(TString::Format("LaunchURL: refused to open %s", url.CStr()));
    return false;
  }
  std::string program = kDesktopOpener;
  if (hosted_) {
    if (!startOptions_.hostProgram.empty()) program = startOptions_.hostProgram;
  }
  if (!Launcher()(program, url.CStr())) {
    DebugLog(TString::Format("LaunchURL: %s could not be started", program.c_str()));
    return false;
  }
  return true;
}

}  // namespace TS50
