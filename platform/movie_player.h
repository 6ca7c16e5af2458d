// The movie player the movie host drives: a control shown over a rectangle of the game window, scripted
// through named properties and methods. An interface of our own, so that the host's logic stands apart
// from any one player; this platform has no player, so the default back end is the null player, which
// reports that none is installed. Main thread only.
#pragma once

#include <functional>
#include <variant>
#include <vector>

#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "sys/window/messages.h"

namespace TS50 {

// A value crossing to or from the player: none, a boolean, an integer or a string (UTF-8 on our side).
using TMovieValue = std::variant<std::monostate, bool, int, TString>;

// Input arriving at one of the player's windows; the answer is whether the message was taken (a message
// not taken gets the window's default handling, or reaches the movie).
using TMovieInputHandler = std::function<bool(const winfw::Message& message)>;

class TMoviePlayer {
 public:
  virtual ~TMoviePlayer() = default;

  // Whether the player is installed on this computer.
  virtual bool IsInstalled() = 0;

  // The blocker: a window at rect (game window coordinates) made before the control, which takes the
  // input the movie must not have and hands every message to handler, with pointer positions in the
  // game window's client coordinates (as its own window procedure reads them), not the blocker's.
  virtual void CreateBlocker(const TRect& rect, TMovieInputHandler handler) = 0;
  virtual void DestroyBlocker() = 0;
  // The control at rect with its scripting interface; false when either cannot be had (nothing is left).
  virtual bool CreateControl(const TRect& rect) = 0;
  // Releases the scripting interface and destroys the control with its input filter.
  virtual void DestroyControl() = 0;
  // Whether the control's window still exists: the player may close it by itself.
  virtual bool ControlExists() = 0;
  // A filter in front of the control's own input: a message it answers true for never reaches the
  // movie. An empty function removes it.
  virtual void SetControlInputFilter(TMovieInputHandler filter) = 0;

  // The major version of the player in the control; 0 when it cannot be read.
  virtual int GetMajorVersion() = 0;
  // A property's value (a boolean or an integer); false when the read fails.
  virtual bool GetProperty(const TString& name, TMovieValue* value) = 0;
  // Sets a property to a string, a boolean or an integer; false when the player refuses.
  virtual bool PutProperty(const TString& name, const TMovieValue& value) = 0;
  // Calls a method with up to two string arguments; *result gets its answer (none when it gave none).
  virtual bool CallMethod(const TString& name, const std::vector<TString>& arguments, TMovieValue* result) = 0;
};

// The player of a computer without one: not installed, and every call fails.
class TNullMoviePlayer final : public TMoviePlayer {
 public:
  bool IsInstalled() override { return false; }
  void CreateBlocker(const TRect&, TMovieInputHandler) override {}
  void DestroyBlocker() override {}
  bool CreateControl(const TRect&) override { return false; }
  void DestroyControl() override {}
  bool ControlExists() override { return false; }
  void SetControlInputFilter(TMovieInputHandler) override {}
  int GetMajorVersion() override { return 0; }
  bool GetProperty(const TString&, TMovieValue*) override { return false; }
  bool PutProperty(const TString&, const TMovieValue&) override { return false; }
  bool CallMethod(const TString&, const std::vector<TString>&, TMovieValue*) override { return false; }
};

}  // namespace TS50
