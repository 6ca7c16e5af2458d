// The window script: the application's Lua state as the window system sees it. The game's scripts and
// the SDK's bindings run in it; the window manager holds it and the main task list runs it.
//
// It creates windows from Lua descriptions into a stack of current parents, hands the messages no
// window handled (and buttons' Lua commands) to the script coroutine - at once when it waits in
// HandleGetMessage, else through the Lua queues "gMessageQueue" and "gCommandQueue" - runs deferred
// commands outside the coroutine, keeps the batch loaders started from Lua and the movie host.
#pragma once

#include <map>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/app/script.h"
#include "core/window/window.h"

namespace TS50 {

class TAssetLoader;
class TLuaFunction;
class TLuaTable;
class TMessage;
class TMovieHost;
class TWindowFunctions;
class TWindowStyle;

class TWindowScript : public TScript {
 public:
  // Where the script's coroutine is (GetWaitState).
  enum TWaitState : int {
    kWaitFinished = 0,  // a message resume let the coroutine finish; stays so
    kWaitNotStarted = 1,
    kWaitRunning = 2,   // resumed, or yielded elsewhere than in HandleGetMessage
    kWaitForMessage = 3,
  };

  // With null, a new Lua state of its own: binds the window functions, registers the window types that
  // exist, makes the message metatable and runs the built-in chunk "screeninit.lua".
  explicit TWindowScript(lua_State* state = nullptr);
  // Stops the movie, collects the garbage, deletes the batch loaders, then the script's own teardown.
  ~TWindowScript() override;

  // The stack of current parents: new windows are attached to its last entry.
  void PushParent(TWindow* window) { parents_.push_back(window); }
  // Empties the stack and pushes the window (null allowed); every modal push and pop does it.
  void ResetParentStack(TWindow* window);
  // Null when the stack is empty and when its last window has died.
  TWindow* GetCurrentParent() const { return parents_.empty() ? nullptr : parents_.back(); }
  // Removes the last entry, never the first.
  void PopParent();
  size_t GetParentDepth() const { return parents_.size(); }
  // A destroyed window's entries become null, so the stack keeps its depth.
  void ForgetWindow(TWindow* window);

  // Defines the Lua global `name` as the constructor of descriptions of that window type and remembers
  // the class. A type registered twice keeps the last class.
  void RegisterWindowType(const TString& name, TWindowClassId classId);
  // The class registered under the name, or null.
  TWindowClassId FindWindowType(const TString& name) const;

  // True the first time it is asked about an image that could not be found, so that each missing
  // image is reported once.
  bool IsFirstMissingImage(const TString& name) { return missingImages_.insert(name).second; }
  // The same for sounds.
  bool IsFirstMissingSound(const TString& name) { return missingSounds_.insert(name).second; }
  // The keys windows of a type have asked their descriptions for, gathered as they are made: the type's
  // keys, against which a description's keys are checked for misspellings.
  void NoteTypeKeys(const TString& type, const std::set<std::string>& keys);
  const std::set<std::string>& GetTypeKeys(const TString& type) { return typeKeys_[type]; }
  // A mark of the parent stack: its depth, and how often it has been reset (by a modal push or pop).
  std::pair<size_t, uint64_t> MarkParents() const { return {parents_.size(), parentResets_}; }
  // Back to a mark after a description failed part way: the entries pushed since are dropped. A stack
  // reset since the mark now belongs to another modal layer and is left as it is.
  void RestoreParents(size_t depth, uint64_t resets);

  // Whether text windows look their labels up in the string table; Set answers the previous value.
  bool SetLabelLookup(bool on);
  bool IsLabelLookupOn() const { return labelLookup_; }

  // Creation. GenericCreate makes a window of the description's registered "typename" (a plain window,
  // logged, for a name that is not registered or a class not made by type) and creates it.
  void GenericCreate(TLuaTable* description);
  // Adds the window to the current parent, initialises it with the style, makes it the current parent
  // and sets "gDialogWidth" and "gDialogHeight". A window the parent refuses is replaced by a plain one
  // so that the description's children still find a parent (false then). Without a current parent
  // nothing is created (logged, the window deleted) and a null entry keeps the stack in step (false).
  bool CreateWindow(TWindow* window, TWindowStyle& style);
  // A new window of the class; null for a class not made by type.
  static TWindow* CreateWindowFromClassId(TWindowClassId classId);

  // A message no window handled, with a button's Lua command (either may be null). Takes the message
  // over; the command stays its owner's. A script waiting in HandleGetMessage (with nothing running on
  // its stack above the wait) is resumed with (message, command) at once; otherwise both are appended to
  // the Lua queues. Always true.
  bool OnMessage(TMessage* message, TLuaFunction* command);
  // Lua "HandleGetMessage"([timeout]), called from the coroutine: waits for the next message, with one
  // argument also for timeout milliseconds (nil: the next pass), and returns what woke it.
  int HandleGetMessage(lua_State* L);
  // The function on top of the innermost stack: run inside the script waiting in HandleGetMessage
  // (which returns nil, function), else appended to "gCommandQueue". True either way.
  bool InjectFunction() override;
  // Resumes the coroutine; while it yields with a function in "gDeferredCommand", runs that on the own
  // state and resumes the coroutine with its result.
  int Resume(int nargs) override;
  // The coroutine is the game's main script: its error is the game's failure (TShellServices::FailRun),
  // even after a request to end; the interrupt that request raises is not.
  void OnCoroutineFailed(const TString& failure) override;
  int GetWaitState() const { return waitState_; }
  int GetWaitDepth() const { return waitDepth_; }

  // Batch loaders by "file:table": _Load makes one on first use, then runs the file and starts it.
  void Load(const TString& file, const TString& table);
  // _Load as a script calls it: a Lua error when too little machine stack is left to run the batch's own
  // state (LuaRequireRoomForAnotherState).
  int LoadFromScript(lua_State* L);
  // Deletes the loader of the key; nothing when there is none.
  void Unload(const TString& file, const TString& table);
  TAssetLoader* FindLoader(const TString& file, const TString& table) const;
  // IsBatchLoaded: whether the loader of the key has settled (TAssetLoader::IsLoaded); false when there
  // is none.
  bool IsLoaded(const TString& file, const TString& table) const;

  // The movie host (at most one). Starting stops and deletes a previous host first; false for an empty
  // name, without a host factory, or when the host cannot start (it is deleted).
  bool StartMovie(const TString& movie, bool translate, bool allowInput);
  void StopMovie();
  bool IsMovieReady() const { return movieHost_ != nullptr; }
  bool IsMoviePlaying() const;
  // While a movie plays; the default (false) otherwise.
  TString GetMovieVariable(const TString& name, const TString& defaultValue) const;
  bool SetMovieVariable(const TString& name, const TString& value);
  // The application window's close path: stops a movie, leaving the Lua stack as it was.
  void StopMovieIfPlaying();

 private:
  // Pushes the message as its Lua value (a posted Lua message as itself; none: an empty kCommandOnly
  // message) onto L, taking it over.
  static void PushMessageValue(lua_State* L, TMessage* message);
  // The coroutine waits in HandleGetMessage with nothing running on its stack above the wait.
  bool IsWaitingForMessage() const;
  // Runs a queue text on the own state with the value on its top stored in the global first.
  void RunWithGlobal(const char* global, const char* code, const char* chunkName);

  std::vector<TWindow*> parents_;
  uint64_t parentResets_ = 0;
  std::set<TString> missingImages_;
  std::set<TString> missingSounds_;
  std::map<TString, std::set<std::string>> typeKeys_;
  std::map<TString, std::unique_ptr<TAssetLoader>> loaders_;
  std::map<TString, TWindowClassId> windowTypes_;
  int waitState_ = kWaitNotStarted;
  int waitDepth_ = -1;
  bool labelLookup_ = false;
  std::unique_ptr<TMovieHost> movieHost_;
  std::unique_ptr<TWindowFunctions> functions_;
};

// Binds the window script's Lua functions, registers the window types that exist, makes the message
// metatable "qmMessageMetatable" and runs the built-in chunk "screeninit.lua".
void RegisterWindowScriptLua(TWindowScript& script, TWindowFunctions& functions);

}  // namespace TS50
