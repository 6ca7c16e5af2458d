// An X server of a test's own: Xvfb on a display number it picks itself (so servers of tests running at
// once never clash), its screen dumped into a folder, where the screen reader finds it. Run the program
// on it with TGameProcess and the server's display.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/x_screen_reader.h"

namespace TS50 {

// Whether Xvfb can be started here (scripts/setup installs it).
bool XvfbInstalled();

class TXvfbServer {
 public:
  // A 24-bit-deep screen of `screenSize` ("1024x768"), dumped into screenFolder (made when missing).
  TXvfbServer(const std::string& screenSize, const std::string& screenFolder);
  ~TXvfbServer();
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;

  bool Started() const { return !display_.empty(); }
  // The display's name, ":<number>"; empty when the server did not start.
  const std::string& Display() const { return display_; }
  // What the server wrote to standard error, for the message of a test it failed.
  std::string Errors() const;

  // What the screen shows now; false (and why in *error) while it cannot be read.
  bool ReadScreen(TXScreen* screen, std::string* error) const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace TS50
