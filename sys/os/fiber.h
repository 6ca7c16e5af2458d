#pragma once

#include <boost/context/fiber.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace TS50 {

// A body of code with its own machine stack, run on the calling thread: Resume
// switches into it until it yields or returns; Yield (from inside) switches
// back to whoever resumed it. Fibers may resume other fibers; each Yield
// returns to the latest resumer.
//
// A suspended fiber is never unwound behind its body's back: Cancel (and the
// destructor) resumes it once more with a cancel request, Yield then returns
// false, and from then on every Yield returns false at once without switching,
// so the body has to wind itself down and return.
//
// Resume and Yield are inline: every function return between a switch and
// the caller's code is a return the processor cannot predict.
class TFiber {
 public:
  // The stack of a fiber: 64-bit C libraries called from a fiber need far more
  // than the 50000 bytes small fibers were once given.
  static constexpr std::size_t kDefaultStackBytes = 256 * 1024;
  // The inaccessible region below every fiber's stack. A function's frame is
  // reserved in one step and may be written first at its lowest byte (Lua's
  // string buffer of 8 KB is), so a guard smaller than a frame lets an overflow
  // step over it into whatever lies below. This one is larger than any frame
  // met on a fiber: Lua's largest is under 9 KB, the SDK's under 12 KB with the
  // address sanitizer's padding, and the C library puts no more than 64 KB on
  // the stack at once (its limit for alloca). A whole number of pages of any
  // size in use (4, 16 or 64 KB).
  static constexpr std::size_t kGuardBytes = 128 * 1024;

  enum class TState { kNotStarted, kRunning, kSuspended, kFinished };

  // `stackBytes` is rounded up to whole pages; below kDefaultStackBytes it is
  // raised to it. The guard below the stack (kGuardBytes) turns an overflow
  // into a fault instead of silent corruption.
  explicit TFiber(std::function<void()> body, std::size_t stackBytes = kDefaultStackBytes);
  // Cancels a suspended fiber first (see above). Destroying a running fiber
  // aborts the process: nothing sound can be done then.
  ~TFiber();
  TFiber(const TFiber&) = delete;
  TFiber& operator=(const TFiber&) = delete;

  // Runs the fiber until its next Yield or the end of its body. False (and
  // nothing happens) when the fiber is running or finished. An exception that
  // escaped the body is rethrown here, on the resumer's side.
  bool Resume() {
    if (state_ == TState::kNotStarted) Start();
    if (state_ != TState::kSuspended) return false;
    previous_ = current_;
    current_ = this;
    state_ = TState::kRunning;
    ThreadSanitizerEnter();
    SwitchStart(&resumerFakeStack_, fiberStack_);
    fiber_ = std::move(fiber_).resume();
    SwitchFinish(resumerFakeStack_, nullptr);
    current_ = previous_;
    if (state_ == TState::kFinished) Finish();
    return true;
  }

  // Called from inside the body only. True when resumed normally, false when
  // the fiber is being cancelled.
  bool Yield() {
    if (current_ != this || cancelRequested_) return false;
    state_ = TState::kSuspended;
    ThreadSanitizerLeave();
    SwitchStart(&fiberFakeStack_, resumerStack_);
    resumer_ = std::move(resumer_).resume();
    SwitchFinish(fiberFakeStack_, &resumerStack_);
    state_ = TState::kRunning;
    return !cancelRequested_;
  }

  // A suspended fiber is resumed with the cancel request and runs to its end;
  // one that never ran just finishes; a running one sees the request at its
  // next Yield.
  void Cancel();

  TState GetState() const { return state_; }
  bool IsSuspended() const { return state_ == TState::kSuspended; }
  bool IsRunning() const { return state_ == TState::kRunning; }
  bool IsFinished() const { return state_ == TState::kFinished; }
  bool IsCancelRequested() const { return cancelRequested_; }
  std::size_t GetStackBytes() const { return stackBytes_; }

  // The fiber whose body is executing on this thread, or null on a thread's
  // own stack.
  static TFiber* GetCurrent() { return current_; }

  // Where a stack lies, for the address sanitizer's bookkeeping.
  struct TStackBounds {
    void* bottom = nullptr;  // lowest usable byte
    std::size_t size = 0;
  };

  // Where the fiber's stack and the guard below it lie from its first resume
  // until it finishes (empty before it starts).
  const TStackBounds& GetStackBounds() const { return fiberStack_; }
  TStackBounds GetGuardBounds() const {
    if (fiberStack_.bottom == nullptr) return {};
    return {static_cast<char*>(fiberStack_.bottom) - kGuardBytes, kGuardBytes};
  }

 private:
  // Creates the fiber with its stack on the first resume, so that one that
  // never ran needs no unwinding.
  void Start();
  // Ends a fiber whose body returned: frees it and rethrows its failure.
  void Finish();
  void RunBody();

#if defined(__SANITIZE_ADDRESS__)
  static void SwitchStart(void** fakeStackSave, const TStackBounds& to);
  static void SwitchFinish(void* fakeStack, TStackBounds* from);
#else
  static void SwitchStart(void**, const TStackBounds&) {}
  static void SwitchFinish(void*, TStackBounds*) {}
#endif

#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps a shadow call stack and clock per fiber; without
  // being told of each switch it sees the two stacks as one and reports
  // frames and races that never happened.
  void ThreadSanitizerEnter();
  void ThreadSanitizerLeave();
  void* threadSanitizerFiber_ = nullptr;
  void* threadSanitizerResumer_ = nullptr;
#else
  void ThreadSanitizerEnter() {}
  void ThreadSanitizerLeave() {}
#endif

  static thread_local TFiber* current_;

  std::function<void()> body_;
  std::size_t stackBytes_;
  TState state_ = TState::kNotStarted;
  bool cancelRequested_ = false;
  std::exception_ptr failure_;
  boost::context::fiber fiber_;    // the suspended fiber, seen from the resumer
  boost::context::fiber resumer_;  // the resumer, seen from inside the fiber
  TFiber* previous_ = nullptr;     // the fiber current before the last Resume
  TStackBounds fiberStack_;
  TStackBounds resumerStack_;
  void* fiberFakeStack_ = nullptr;
  void* resumerFakeStack_ = nullptr;
};

}  // namespace TS50
