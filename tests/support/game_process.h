// A copy of a program started in the background for tests of the real executable, and a wait for a
// file to say something.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace TS50 {

// How a launcher hands the game its standard output and error, and whether it starts it under nohup.
struct TLaunchStreams {
  static constexpr int kClosed = -2;
  // A descriptor the test holds (a pipe's end, say), kClosed, or -1: /dev/null.
  int output = -1;
  // A descriptor the test holds, kClosed, or -1: the file `errors`.
  int errors = -1;
  bool nohup = false;
  // Run without the way past file permissions (tests/support/foreign_stream.h), as another user would be.
  bool withoutPermissionOverride = false;
};

// Started with XDG_RUNTIME_DIR set to runtimeFolder (unset for ""), standard output thrown away and standard
// error written to the file `errors` (or, when errorsDescriptor is 0 or more, to that descriptor: a pipe's end
// the test holds, say): headless (no DISPLAY or WAYLAND_DISPLAY), or on the X display `display` (":3", a
// TXvfbServer's). The termination signals and SIGPIPE start as the system sets them, whatever the test's
// own process inherited. Killed when the object ends while it still runs.
class TGameProcess {
 public:
  TGameProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& errors,
               const std::string& runtimeFolder, const std::string& display = "", int errorsDescriptor = -1);
  // Headless, with the standard streams `streams` gives.
  TGameProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& errors,
               const std::string& runtimeFolder, const TLaunchStreams& streams);
  ~TGameProcess();
  TGameProcess(const TGameProcess&) = delete;
  TGameProcess& operator=(const TGameProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Exited() const { return exited_; }
  // Sent only while the process has not been seen to end.
  void Signal(int signal) const;

  // The exit status within `limitMs`; -1 when it has not exited by then, or did not exit normally.
  int WaitForExit(int limitMs);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// Makes `folder` a program folder of the executable: `folder`/game, a hard link to it (a copy where the
// file system cannot link). False when neither can be made.
bool LinkProgram(const std::string& executable, const std::string& folder);

// Waits (a minute at most, and no longer than the game runs) until the pipe whose write end this is (a copy
// the test keeps of the game's) has no room but what is left in its last page, so that what comes next
// finds the game writing to a full pipe.
bool WaitForFullPipe(int writeEnd, TGameProcess& game);

// Waits up to limitMs for a file to contain text.
bool WaitForText(const std::string& path, const std::string& text, int limitMs);

// For a run with a headless time limit that a start slowed by a busy machine may meet before what the test
// looks at: `attempt` makes the run with the limit it is given and answers whether the limit met the start
// first. Such a run is made again with a limit four times as long, twice at most, so that the test's
// verdict does not depend on the machine's speed.
void WithLongerLimitsWhileTheyMeetTheStart(int limitMs, const std::function<bool(int limitMs)>& attempt);

}  // namespace TS50
