#pragma once

#include <lua.hpp>

#include <memory>

#include "core/app/script.h"

namespace TS50 {

class TFiber;
struct TLuaRecord;

// A coroutine script. On a fiber (the default) its Lua thread runs on a
// machine stack of its own, so it may wait inside native calls - under
// dofile, pcall, or a native function that yields with LuaYield - which plain
// Lua coroutines cannot. As a plain Lua thread (a negative stack size, or the
// setting "nojit") it is an ordinary Lua coroutine.
//
// Destroying a suspended fiber coroutine winds it down through Lua's own error
// handling: its pending yield raises an error and every Lua instruction it
// still runs raises one again, so it unwinds to its first function and ends.
class TLuaThread : public TScript {
 public:
  // Creates the thread on `parent` (it shares the parent's globals): on a
  // fiber whose stack holds at least `machineStackBytes` (and never less than
  // the deepest nest of native calls Lua allows needs, so 0 asks for that),
  // or a plain Lua thread when that is negative.
  TLuaThread(lua_State* parent, int machineStackBytes);
  // A running coroutine must not be destroyed: that aborts. Owners check
  // IsRunning first.
  ~TLuaThread() override;

  // Starts the coroutine (the function below `nargs` values on its stack) or
  // resumes it, passing `nargs` values to its pending yield. Returns 1 when it
  // yielded (the yielded values are on its stack), 0 when it ended, an error
  // status when it failed (the error and the traceback of the coroutine's
  // stack go to "_ALERT") or cannot be resumed (it is running, ended or holds
  // no function). A plain thread's resume passes the gate of native code into
  // Lua (lua_stack.h): one the gate refuses fails, having taken the `nargs`
  // values and run nothing, and leaves the coroutine as it was, to be resumed
  // again. A fiber's goes on on the fiber's own stack, whose first run passed
  // the gate there.
  int Resume(int nargs) override;
  bool IsThread() const override { return true; }

  bool IsOnFiber() const { return fiber_ != nullptr; }
  bool IsSuspended() const;
  // Running, or suspended with calls made on its stack from outside (a
  // handler run while it waits) still active above its wait: it can then be
  // neither resumed nor destroyed.
  bool IsRunning() const;

 private:
  friend int LuaYield(lua_State* L, int nresults);

  static lua_State* CreateThreadState(lua_State* parent);
  // Checks the values a resume of the fiber needs; false when it cannot be
  // resumed.
  bool PrepareFiberResume(int nargs);
  void RunOnFiber();
  bool HasCallsAboveWait() const;

  // Hands the failure of the coroutine to "_ALERT" of the state it was made on.
  void AlertFailure(const TString& failure);

  lua_State* parent_;
  TLuaObjectWrapper* anchor_ = nullptr;  // keeps the Lua thread from being collected
  std::unique_ptr<TFiber> fiber_;
  int startArgs_ = 0;     // values handed to the function when it starts
  int resumeArgs_ = 0;    // values handed to the pending yield
  int finalStatus_ = 0;   // the status the function ended with
  TString failure_;       // fibers: the error it failed with, and the traceback
  int waitCall_ = 0;      // the index of the call it waits in while suspended
  bool plainRunning_ = false;  // plain threads: inside lua_resume
  bool plainEnded_ = false;    // plain threads: returned or failed
  TLuaRecord* fiberRecords_ = nullptr;  // fibers: the gate's records on the fiber's stack while it waits
};

// The one way native code waits: yields the `nresults` values on top of L from
// the coroutine L runs in. Use it as `return LuaYield(L, n);` in a native
// function. On a fiber coroutine it switches back to the resumer and returns
// the number of values the resume passed, once resumed; anywhere else it is
// Lua's own yield (which refuses to cross native calls).
int LuaYield(lua_State* L, int nresults);

// coroutine.yield of script states: LuaYield of all its arguments.
int LuaCoroutineYield(lua_State* L);

// Whether L is a coroutine being wound down by its destructor: the errors that unwind it are no one's
// to report.
bool LuaIsCancelling(lua_State* L);

}  // namespace TS50
