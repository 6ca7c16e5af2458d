#include "core/app/lua_thread.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/app/lua_errors.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "sys/os/fiber.h"
#include "sys/os/termination.h"

namespace TS50 {

namespace {

// The fiber coroutine whose body is executing, if any.
thread_local TLuaThread* gRunningThread = nullptr;

constexpr const char* kCancelMessage = "coroutine cancelled";

// The machine stack of a fiber coroutine, at the least: a state's deepest nest of native calls, so that
// every nest Lua allows ends in Lua's own error, never past the end of the stack, and an ordinary fiber's
// stack above it, so that a coroutine can enter another state (which asks for a state's whole nest left)
// from the depths a script's calls normally reach.
std::size_t LuaFiberStackBytes() { return kLuaStateStackBytes + TFiber::kDefaultStackBytes; }

// Installed while a coroutine is cancelled: every Lua instruction it still
// runs raises the cancel error again, so no pcall can keep it going.
void RaiseCancelError(lua_State* L, lua_Debug*) {
  lua_pushstring(L, kCancelMessage);
  lua_error(L);
}

// Where a coroutine stands: the index of its innermost active call (0 for
// none). The record lua_getstack fills for level 0 holds it in its one private
// field: one step, where counting levels walks every frame.
int InnermostCallIndex(lua_State* L) {
  lua_Debug record;
  return lua_getstack(L, 0, &record) != 0 ? record.i_ci : 0;
}

// Marks a thread as the running one while its fiber is entered: only then
// does a yield on its state switch fibers. The gate's records of Lua at work
// are the fiber's own while it runs (its stack is apart from the resumer's);
// the scope keeps them in `fiberRecords` while the fiber waits.
class TRunningScope {
 public:
  TRunningScope(TLuaThread* thread, TLuaRecord** fiberRecords)
      : previous_(std::exchange(gRunningThread, thread)),
        fiberRecords_(fiberRecords),
        resumerRecords_(LuaSwapRecords(*fiberRecords)) {}
  ~TRunningScope() {
    *fiberRecords_ = LuaSwapRecords(resumerRecords_);
    gRunningThread = previous_;
  }
  TRunningScope(const TRunningScope&) = delete;
  TRunningScope& operator=(const TRunningScope&) = delete;

 private:
  TLuaThread* previous_;
  TLuaRecord** fiberRecords_;
  TLuaRecord* resumerRecords_;
};

}  // namespace

lua_State* TLuaThread::CreateThreadState(lua_State* parent) {
  LuaReserve(parent, 1);
  return lua_newthread(parent);  // left on the parent's stack for the anchor
}

TLuaThread::TLuaThread(lua_State* parent, int machineStackBytes)
    : TScript(TCoroutineState{CreateThreadState(parent)}), parent_(parent) {
  anchor_ = new TLuaObjectWrapper(parent);
  // Listed, so that a request to end reaches it at its next instruction (it has the hook already).
  LuaInstallInterruptHook(state_);
  if (machineStackBytes < 0) {
    DisableJit(state_);
  } else {
    fiber_ = std::make_unique<TFiber>([this] { RunOnFiber(); },
                                      std::max(static_cast<std::size_t>(machineStackBytes), LuaFiberStackBytes()));
  }
}

TLuaThread::~TLuaThread() {
  LuaForgetInterruptHook(state_);
  FlushDeferredDeletes();
  if (fiber_ && fiber_->IsSuspended()) {
    lua_sethook(state_, &RaiseCancelError, LUA_MASKCOUNT, 1);
    {
      TRunningScope running(this, &fiberRecords_);
      fiber_->Cancel();
    }
    lua_sethook(state_, nullptr, 0, 0);
  }
  fiber_.reset();  // aborts for a fiber still running
  delete anchor_;  // the Lua thread may be collected now
  anchor_ = nullptr;
  state_ = nullptr;  // the universe belongs to the parent
}

bool TLuaThread::IsSuspended() const {
  return fiber_ ? fiber_->IsSuspended() : lua_status(state_) == LUA_YIELD;
}

bool TLuaThread::IsRunning() const {
  return (fiber_ ? fiber_->IsRunning() : plainRunning_) || HasCallsAboveWait();
}

bool TLuaThread::HasCallsAboveWait() const { return IsSuspended() && InnermostCallIndex(state_) != waitCall_; }

int TLuaThread::Resume(int nargs) {
  FlushDeferredDeletes();
  // A resume would return into the wait through the frames above it.
  if (HasCallsAboveWait()) return LUA_ERRRUN;
  int status;
  if (fiber_) {
    if (!PrepareFiberResume(nargs)) return LUA_ERRRUN;
    TRunningScope running(this, &fiberRecords_);
    fiber_->Resume();
    status = fiber_->IsSuspended() ? LUA_YIELD : finalStatus_;
    if (status != 0 && status != LUA_YIELD) AlertFailure(std::exchange(failure_, TString()));
  } else {
    if (plainRunning_ || plainEnded_) return LUA_ERRRUN;
    plainRunning_ = true;
    const int statusBefore = lua_status(state_);
    LuaInstallInterruptHook(state_);
    status = LuaResume(nullptr, state_, nargs);
    plainRunning_ = false;
    // A resume the gate refused ran nothing (the gate has reported it): the coroutine stays as it was, to
    // be resumed again, once its message is taken away. One that ran and failed has Lua's error status.
    const bool refused = status != 0 && status != LUA_YIELD && lua_status(state_) == statusBefore;
    // Code run on its stack while it waits must not be cut short by the instruction-counting hook.
    if (status == LUA_YIELD || (refused && statusBefore == LUA_YIELD)) LuaInstallWaitingInterruptHook(state_);
    if (refused) {
      lua_pop(state_, 1);
      return status;
    }
    if (status != LUA_YIELD) plainEnded_ = true;
    if (status != 0 && status != LUA_YIELD) {
      // A failed resume leaves the coroutine's calls in place: the traceback reads them.
      const TString failure = LuaErrorWithTraceback(state_, 0);
      lua_pop(state_, 1);
      AlertFailure(failure);
    }
  }
  if (status == LUA_YIELD) waitCall_ = InnermostCallIndex(state_);
  return status;
}

bool TLuaThread::PrepareFiberResume(int nargs) {
  const int top = lua_gettop(state_);
  switch (fiber_->GetState()) {
    case TFiber::TState::kNotStarted:
      if (nargs < 0 || top < nargs + 1 || !lua_isfunction(state_, -(nargs + 1))) return false;
      startArgs_ = nargs;
      return true;
    case TFiber::TState::kSuspended:
      if (nargs < 0 || top < nargs) return false;
      resumeArgs_ = nargs;
      return true;
    default:  // running or ended
      return false;
  }
}

void TLuaThread::AlertFailure(const TString& failure) {
  // A coroutine stopped as the program ends has not failed of itself.
  if (ScriptsAreBeingStopped()) return;
  LuaAlert(parent_, failure);
  if (TScript* owner = FromLuaState(parent_)) owner->OnCoroutineFailed(failure);
}

void TLuaThread::RunOnFiber() {
  // The handler reads the coroutine's calls before the error unwinds them.
  const int handler = lua_gettop(state_) - startArgs_;
  lua_pushcfunction(state_, &LuaAppendTraceback);
  lua_insert(state_, handler);
  finalStatus_ = LuaProtectedCall(state_, startArgs_, LUA_MULTRET, handler);
  if (finalStatus_ != 0) {
    // Logged by Resume; a coroutine cancelled by its destructor fails without a log line.
    failure_ = LuaToString(state_, -1);
    lua_pop(state_, 1);
  }
  lua_remove(state_, handler);
}

int LuaYield(lua_State* L, int nresults) {
  const int top = lua_gettop(L);
  nresults = std::clamp(nresults, 0, top);
  // The running thread is the one whose fiber is executing (a nested resume
  // marks its own thread); code on any other state yields as Lua does.
  TLuaThread* thread = gRunningThread;
  if (thread == nullptr || thread->state_ != L) return lua_yield(L, nresults);
  // Only the yielded values stay, as after Lua's own yield.
  for (int extra = top - nresults; extra > 0; --extra) lua_remove(L, 1);
  if (!thread->fiber_->Yield()) {
    lua_pushstring(L, kCancelMessage);
    return lua_error(L);
  }
  return thread->resumeArgs_;
}

int LuaCoroutineYield(lua_State* L) { return LuaYield(L, lua_gettop(L)); }

bool LuaIsCancelling(lua_State* L) { return lua_gethook(L) == &RaiseCancelError; }

}  // namespace TS50
