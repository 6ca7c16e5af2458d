// The window script: the application's Lua state as the window system sees it. The game's scripts and
// the SDK's bindings run in it; the window manager holds it and the main task list runs it.
//
// The window-description library, the window functions and the message wait come with the window-script
// layer; this build defines the SDK's own globals (random numbers, timer, clipboard, settings), the
// window types by name and the globals of Lua key frames.
#pragma once

#include <map>
#include <vector>

#include "core/app/script.h"
#include "core/window/window.h"

namespace TS50 {

class TWindowScript : public TScript {
 public:
  // With null, a new Lua state of its own: binds the SDK's functions and runs the built-in chunk
  // "gScreenInit", which defines the animation globals.
  explicit TWindowScript(lua_State* state = nullptr);
  // A full garbage collection, then the script's own teardown.
  ~TWindowScript() override;

  // The stack of current parents: new windows are attached to its last entry.
  void PushParent(TWindow* window) { parents_.push_back(window); }
  // Empties the stack and pushes the window (null allowed); every modal push and pop does it.
  void ResetParentStack(TWindow* window);
  TWindow* GetCurrentParent() const { return parents_.empty() ? nullptr : parents_.back(); }
  // A destroyed window's entries become null, so the stack keeps its depth.
  void ForgetWindow(TWindow* window);

  // Defines the Lua global `name` as the constructor of descriptions of that window type and remembers
  // the class. A type registered twice keeps the last class.
  void RegisterWindowType(const TString& name, TWindowClassId classId);
  // The class registered under the name, or null.
  TWindowClassId FindWindowType(const TString& name) const;

  // Whether text windows look their labels up in the string table; Set answers the previous value.
  bool SetLabelLookup(bool on);
  bool IsLabelLookupOn() const { return labelLookup_; }

  // The window's close request stops a playing movie. No movie host is built in, so there is none.
  void StopMovieIfPlaying() {}

 private:
  std::vector<TWindow*> parents_;
  std::map<TString, TWindowClassId> windowTypes_;
  bool labelLookup_ = false;
};

// Binds the SDK's Lua functions of the window script ("RandRange", "RandFloat", "GetTimer",
// "StringToClipboard", "GetConfig", "IsEnabled"), makes the message metatable "qmMessageMetatable" and
// runs the built-in chunk "gScreenInit".
void RegisterWindowScriptLua(TWindowScript& script);

}  // namespace TS50
