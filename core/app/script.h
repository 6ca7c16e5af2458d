#pragma once

#include <lua.hpp>

#include <vector>

#include "core/app/task.h"
#include "core/base/math/color.h"
#include "core/base/string.h"

namespace TS50 {

class TLuaObjectWrapper;
class TLuaTable;
class TLuaThread;

// The SDK's handle on Lua: owns a Lua state (or, as TLuaThread, a coroutine of
// one) and runs strings, script files and functions in it. When a called
// function returns exactly one value and that is a function, the returned
// function starts as the script's coroutine, which the script - a timed task -
// resumes once per update pass until it ends. Every run-time error of a
// protected call, and of the coroutine, goes to the Lua global "_ALERT" with a
// traceback, and "_ALERT" logs it. Scripts are interrupted when the program
// is asked to end (LuaInstallInterruptHook).
//
// Main thread only.
class TScript : public TAnimTask {
 public:
  // The module search path a script starts with.
  static constexpr const char* kDefaultPackagePath = "?.lua;scripts/?.lua;../?.lua;../../?.lua";

  // With null, creates a Lua state of its own and names itself in it as
  // "_SCRIPT"; either way sets up the libraries and globals of every script.
  // The state is closed when the script is destroyed.
  explicit TScript(lua_State* state = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Resumes the coroutine; unschedules the script once there is none left
  // suspended. Always true: the script stays in its task list.
  bool Animate() override;
  // Offered a function on top of the innermost stack while a coroutine is
  // suspended; true when it took (and removed) it. The base pops it and
  // declines.
  virtual bool InjectFunction();
  // Resumes the coroutine with `nargs` values from the innermost stack.
  // Returns 0 (it ended), 1 (it yielded) or an error status; a coroutine that
  // did not yield is deleted. Without a coroutine: an error status, and the
  // stack is left alone.
  virtual int Resume(int nargs);
  virtual bool IsThread() const { return false; }
  // Told by this script's coroutine that it ended with an error (logged already), with the error's text
  // and traceback.
  virtual void OnCoroutineFailed(const TString& /*failure*/) {}

  // The state of the innermost coroutine (this script's own state when it has
  // none). Bindings and accessors read and write Lua values there.
  lua_State* GetLuaState() const;
  // This script's own state.
  lua_State* GetOwnLuaState() const { return state_; }
  TLuaThread* GetChild() const { return child_; }
  // The script named "_SCRIPT" in L's universe, or null.
  static TScript* FromLuaState(lua_State* L);

  // Calls the function below its `nargs` arguments on the innermost stack.
  // Returns 0 or the Lua status. Called while the coroutine is suspended (and
  // nresults <= 1), the call is first packaged with "GetClosure" and offered
  // to InjectFunction.
  int RunFunction(int nargs, int nresults);
  // Compiles and runs a string (the whole of it with length -1). With
  // nresults 0 its results are discarded; a chunk that returns a function
  // starts that function as the coroutine.
  void DoLuaString(const TString& code, int length = -1, int nresults = 0);
  // Runs a script file (a virtual file name) through the compiled-chunk cache.
  // False for a missing file (silently) and for a file that fails (logged).
  // A file that returns a function starts it as the coroutine; `returned`
  // (when given) receives the Lua type name of what the file returned
  // ("function", "nil" for nothing, ...).
  bool RunScript(const TString& fileName, TString* returned = nullptr);

  // True when the innermost state is a suspended coroutine.
  bool IsYielded() const;
  // The call depth of the innermost state: while a suspended coroutine waits
  // where it yielded, it reads the same as right after the yield.
  int GetCallDepth() const;

  void SetPackagePath(const TString& path);
  const TString& GetPackagePath() const { return packagePath_; }

  // Wrappers handed over by TLuaTable::DeleteLater, deleted at the next entry
  // into Lua.
  void AddDeferredDelete(TLuaObjectWrapper* wrapper);
  void FlushDeferredDeletes() {
    if (owner_ != nullptr && !owner_->deferredDeletes_.empty()) owner_->DeleteDeferred();
  }

  // A new coroutine script on this script's own state (see TLuaThread).
  TLuaThread* NewThread(int machineStackBytes);

  // Value accessors on the innermost stack. Pops never reach below the
  // current function's stack.
  TString PopString();
  double PopNumber();
  // Entries 1 to 4 of the table on top, read raw; a value that is not a
  // table is popped and gives a zero colour (logged).
  TColor PopColor();
  bool PopBool();
  void SetGlobalString(const TString& name, const TString& value);
  // A new wrapper of the global table, named by it (the caller deletes it), or null.
  TLuaTable* GetGlobalTable(const TString& name);

 protected:
  // For TLuaThread: a script on a coroutine's state, which shares the
  // parent's globals and needs no set-up of its own.
  struct TCoroutineState {
    lua_State* state;
  };
  explicit TScript(TCoroutineState coroutine);

  // Deletes the coroutine unless it is running (false then).
  bool DeleteChild();

  lua_State* state_;
  // The script named "_SCRIPT" in this universe (read once: it never moves),
  // whose deferred deletes this script flushes.
  TScript* owner_ = nullptr;
  TLuaThread* child_ = nullptr;
  std::vector<TLuaObjectWrapper*> deferredDeletes_;
  TString packagePath_;

 private:
  // Deletes this script's deferred wrappers.
  void DeleteDeferred();
  // The innermost script: the last of the chain of coroutines.
  const TScript* Innermost() const;
  // Starts the function on top of the stack as the coroutine; false (the
  // function stays) when the script cannot start one now.
  bool StartCoroutine(lua_State* L);
};

// Switches the JIT compiler off in L when a "jit" library is present. This
// build has none, so it only runs "jit.off()" for a script-made "jit" table.
void DisableJit(lua_State* L);

// Whether the setting "nojit" is on; read once, then remembered.
bool IsNoJit();
// Forgets the remembered answer (tests).
void ResetNoJitSetting();

}  // namespace TS50
