#include "sys/os/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace TS50 {

namespace {

thread_local TFiber* gCurrentFiber = nullptr;

std::size_t PageBytes() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUpToPages(std::size_t bytes) {
  const std::size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

// A stack in its own mapping with an inaccessible page below it.
struct TStackBounds {
  void* bottom = nullptr;  // lowest usable byte
  std::size_t size = 0;
};

class TGuardedStackAllocator {
 public:
  TGuardedStackAllocator(std::size_t usableBytes, TStackBounds* bounds)
      : usableBytes_(usableBytes), bounds_(bounds) {}

  boost::context::stack_context allocate() {
    const std::size_t guard = PageBytes();
    const std::size_t total = usableBytes_ + guard;
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                      -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    if (mprotect(base, guard, PROT_NONE) != 0) {
      munmap(base, total);
      throw std::bad_alloc();
    }
    boost::context::stack_context context;
    context.size = total;
    context.sp = static_cast<char*>(base) + total;
    bounds_->bottom = static_cast<char*>(base) + guard;
    bounds_->size = usableBytes_;
    return context;
  }

  void deallocate(boost::context::stack_context& context) noexcept {
    void* base = static_cast<char*>(context.sp) - context.size;
#if defined(__SANITIZE_ADDRESS__)
    // Frames left on the stack keep their poison; the next mapping at this
    // address must not inherit it.
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(base) + PageBytes(), context.size - PageBytes());
#endif
    munmap(base, context.size);
  }

 private:
  std::size_t usableBytes_;
  TStackBounds* bounds_;
};

// Tells AddressSanitizer about every change of stack, so that exceptions
// thrown on a fiber and its fake stacks are handled against the right bounds.
struct TSanitizerSwitch {
#if defined(__SANITIZE_ADDRESS__)
  static void Start(void** fakeStackSave, const TStackBounds& to) {
    __sanitizer_start_switch_fiber(fakeStackSave, to.bottom, to.size);
  }
  static void Finish(void* fakeStack, TStackBounds* from) {
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    if (from != nullptr) {
      from->bottom = const_cast<void*>(bottom);
      from->size = size;
    }
  }
#else
  static void Start(void**, const TStackBounds&) {}
  static void Finish(void*, TStackBounds*) {}
#endif
};

}  // namespace

struct TFiber::TContext {
  boost::context::fiber fiber;     // the suspended fiber, seen from the resumer
  boost::context::fiber resumer;   // the resumer, seen from inside the fiber
  TStackBounds fiberStack;
  TStackBounds resumerStack;
  void* fiberFakeStack = nullptr;
  void* resumerFakeStack = nullptr;
  TFiber* previous = nullptr;      // the fiber current before the last Resume
};

TFiber::TFiber(std::function<void()> body, std::size_t stackBytes)
    : body_(std::move(body)),
      stackBytes_(RoundUpToPages(stackBytes < kDefaultStackBytes ? kDefaultStackBytes : stackBytes)) {}

TFiber::~TFiber() {
  if (state_ == TState::kRunning) {
    std::fputs("TFiber destroyed while running\n", stderr);
    std::abort();
  }
  Cancel();
}

TFiber* TFiber::GetCurrent() { return gCurrentFiber; }

void TFiber::RunBody() {
  try {
    body_();
  } catch (const boost::context::detail::forced_unwind&) {
    throw;
  } catch (...) {
    failure_ = std::current_exception();
  }
}

bool TFiber::Resume() {
  if (state_ == TState::kRunning || state_ == TState::kFinished) return false;
  if (!context_) {
    // The fiber comes to life on its first resume, so one that never ran
    // needs no unwinding.
    context_ = std::make_unique<TContext>();
    TContext* context = context_.get();
    context->fiber = boost::context::fiber(
        std::allocator_arg, TGuardedStackAllocator(stackBytes_, &context->fiberStack),
        [this, context](boost::context::fiber&& resumer) {
          TSanitizerSwitch::Finish(nullptr, &context->resumerStack);
          context->resumer = std::move(resumer);
          RunBody();
          state_ = TState::kFinished;
          // No fake-stack slot: the fiber's fake stack goes with it.
          TSanitizerSwitch::Start(nullptr, context->resumerStack);
          return std::move(context->resumer);
        });
  }
  TContext* context = context_.get();
  context->previous = gCurrentFiber;
  gCurrentFiber = this;
  state_ = TState::kRunning;
  TSanitizerSwitch::Start(&context->resumerFakeStack, context->fiberStack);
  context->fiber = std::move(context->fiber).resume();
  TSanitizerSwitch::Finish(context->resumerFakeStack, nullptr);
  gCurrentFiber = context->previous;
  if (state_ == TState::kFinished) context_.reset();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return true;
}

bool TFiber::Yield() {
  if (gCurrentFiber != this || state_ != TState::kRunning) return false;
  if (cancelRequested_) return false;
  TContext* context = context_.get();
  state_ = TState::kSuspended;
  TSanitizerSwitch::Start(&context->fiberFakeStack, context->resumerStack);
  context->resumer = std::move(context->resumer).resume();
  TSanitizerSwitch::Finish(context->fiberFakeStack, &context->resumerStack);
  state_ = TState::kRunning;
  return !cancelRequested_;
}

void TFiber::Cancel() {
  switch (state_) {
    case TState::kNotStarted:
      state_ = TState::kFinished;
      break;
    case TState::kSuspended:
      cancelRequested_ = true;
      try {
        Resume();
      } catch (...) {
        // The owner is discarding the fiber; what its body failed with on the
        // way out has nobody left to go to.
      }
      break;
    case TState::kRunning:
      cancelRequested_ = true;  // its next Yield reports it
      break;
    case TState::kFinished:
      break;
  }
}

}  // namespace TS50
