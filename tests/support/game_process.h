// A copy of a program started in the background for tests of the real executable, and a wait for a
// file to say something.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace TS50 {

// Started with XDG_RUNTIME_DIR set to runtimeFolder (unset for ""), standard output thrown away and standard
// error written to the file `errors` (or, when errorsDescriptor is 0 or more, to that descriptor: a pipe's end
// the test holds, say): headless (no DISPLAY or WAYLAND_DISPLAY), or on the X display `display` (":3", a
// TXvfbServer's). Killed when the object ends while it still runs.
class TGameProcess {
 public:
  TGameProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& errors,
               const std::string& runtimeFolder, const std::string& display = "", int errorsDescriptor = -1);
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

// Waits up to limitMs for a file to contain text.
bool WaitForText(const std::string& path, const std::string& text, int limitMs);

// For a run with a headless time limit that a start slowed by a busy machine may meet before what the test
// looks at: `attempt` makes the run with the limit it is given and answers whether the limit met the start
// first. Such a run is made again with a limit four times as long, twice at most, so that the test's
// verdict does not depend on the machine's speed.
void WithLongerLimitsWhileTheyMeetTheStart(int limitMs, const std::function<bool(int limitMs)>& attempt);

}  // namespace TS50
