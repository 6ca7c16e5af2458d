#include "core/app/lua_thread.h"

#include <algorithm>
#include <utility>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "sys/os/fiber.h"

namespace TS50 {

namespace {

// The fiber coroutine whose body is executing, if any.
thread_local TLuaThread* gRunningThread = nullptr;

constexpr const char* kCancelMessage = "coroutine cancelled";

// Installed while a coroutine is cancelled: every Lua instruction it still
// runs raises the cancel error again, so no pcall can keep it going.
void RaiseCancelError(lua_State* L, lua_Debug*) {
  lua_pushstring(L, kCancelMessage);
  lua_error(L);
}

}  // namespace

lua_State* TLuaThread::CreateThreadState(lua_State* parent) {
  LuaReserve(parent, 1);
  return lua_newthread(parent);  // left on the parent's stack for the anchor
}

TLuaThread::TLuaThread(lua_State* parent, int machineStackBytes)
    : TScript(TCoroutineState{CreateThreadState(parent)}) {
  anchor_ = new TLuaObjectWrapper(parent);
  if (machineStackBytes < 0) {
    DisableJit(state_);
  } else {
    fiber_ = std::make_unique<TFiber>([this] { RunOnFiber(); },
                                      static_cast<std::size_t>(std::max(machineStackBytes, kMinFiberStackBytes)));
  }
}

TLuaThread::~TLuaThread() {
  FlushDeferredDeletes();
  if (fiber_ && fiber_->IsSuspended()) {
    lua_sethook(state_, &RaiseCancelError, LUA_MASKCOUNT, 1);
    EnterFiber(true);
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

bool TLuaThread::IsRunning() const { return fiber_ ? fiber_->IsRunning() : plainRunning_; }

int TLuaThread::Resume(int nargs) {
  FlushDeferredDeletes();
  if (fiber_) return ResumeFiber(nargs);
  if (plainRunning_ || plainEnded_) return LUA_ERRRUN;
  plainRunning_ = true;
  const int status = lua_resume(state_, nargs);
  plainRunning_ = false;
  if (status != LUA_YIELD) plainEnded_ = true;
  if (status != 0 && status != LUA_YIELD) lua_pop(state_, 1);
  return status;
}

int TLuaThread::ResumeFiber(int nargs) {
  const int top = lua_gettop(state_);
  switch (fiber_->GetState()) {
    case TFiber::TState::kNotStarted:
      if (nargs < 0 || top < nargs + 1 || !lua_isfunction(state_, -(nargs + 1))) return LUA_ERRRUN;
      startArgs_ = nargs;
      break;
    case TFiber::TState::kSuspended:
      if (nargs < 0 || top < nargs) return LUA_ERRRUN;
      resumeArgs_ = nargs;
      break;
    default:  // running or ended
      return LUA_ERRRUN;
  }
  EnterFiber(false);
  return fiber_->IsSuspended() ? LUA_YIELD : finalStatus_;
}

void TLuaThread::EnterFiber(bool cancel) {
  struct TRunningScope {
    TLuaThread* previous;
    explicit TRunningScope(TLuaThread* thread) : previous(std::exchange(gRunningThread, thread)) {}
    ~TRunningScope() { gRunningThread = previous; }
  } scope(this);
  if (cancel) {
    fiber_->Cancel();
  } else {
    fiber_->Resume();
  }
}

void TLuaThread::RunOnFiber() {
  finalStatus_ = lua_pcall(state_, startArgs_, LUA_MULTRET, 0);
  if (finalStatus_ != 0) lua_pop(state_, 1);  // an error ends the coroutine without a log line
}

int LuaYield(lua_State* L, int nresults) {
  nresults = std::clamp(nresults, 0, lua_gettop(L));
  TLuaThread* thread = gRunningThread;
  if (thread == nullptr || thread->state_ != L || !thread->fiber_ || TFiber::GetCurrent() != thread->fiber_.get()) {
    return lua_yield(L, nresults);
  }
  // Only the yielded values stay, as after Lua's own yield.
  while (lua_gettop(L) > nresults) lua_remove(L, 1);
  if (!thread->fiber_->Yield()) {
    lua_pushstring(L, kCancelMessage);
    return lua_error(L);
  }
  return thread->resumeArgs_;
}

}  // namespace TS50
