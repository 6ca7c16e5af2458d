#include "sys/os/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/stack_context.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace TS50 {

thread_local TFiber* TFiber::current_ = nullptr;

namespace {

std::size_t PageBytes() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUpToPages(std::size_t bytes) {
  const std::size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

// A stack in its own mapping with the inaccessible guard below it.
class TGuardedStackAllocator {
 public:
  TGuardedStackAllocator(std::size_t usableBytes, TFiber::TStackBounds* bounds)
      : usableBytes_(usableBytes), bounds_(bounds) {}

  boost::context::stack_context allocate() {
    const std::size_t guard = TFiber::kGuardBytes;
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
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(base) + TFiber::kGuardBytes, context.size - TFiber::kGuardBytes);
#endif
    munmap(base, context.size);
  }

 private:
  std::size_t usableBytes_;
  TFiber::TStackBounds* bounds_;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Tells AddressSanitizer about every change of stack, so that exceptions
// thrown on a fiber and its fake stacks are handled against the right bounds.
void TFiber::SwitchStart(void** fakeStackSave, const TStackBounds& to) {
  __sanitizer_start_switch_fiber(fakeStackSave, to.bottom, to.size);
}

void TFiber::SwitchFinish(void* fakeStack, TStackBounds* from) {
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
  if (from != nullptr) {
    from->bottom = const_cast<void*>(bottom);
    from->size = size;
  }
}
#endif

#if defined(__SANITIZE_THREAD__)
void TFiber::ThreadSanitizerEnter() {
  threadSanitizerResumer_ = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(threadSanitizerFiber_, 0);
}

void TFiber::ThreadSanitizerLeave() {
  __tsan_switch_to_fiber(threadSanitizerResumer_, 0);
}
#endif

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

void TFiber::Start() {
  fiber_ = boost::context::fiber(
      std::allocator_arg, TGuardedStackAllocator(stackBytes_, &fiberStack_),
      [this](boost::context::fiber&& resumer) {
        SwitchFinish(nullptr, &resumerStack_);
        resumer_ = std::move(resumer);
        RunBody();
        state_ = TState::kFinished;
        ThreadSanitizerLeave();
        // No fake-stack slot: the fiber's fake stack goes with it.
        SwitchStart(nullptr, resumerStack_);
        return std::move(resumer_);
      });
#if defined(__SANITIZE_THREAD__)
  threadSanitizerFiber_ = __tsan_create_fiber(0);
#endif
  state_ = TState::kSuspended;
}

void TFiber::Finish() {
  state_ = TState::kFinished;
  fiber_ = boost::context::fiber();
#if defined(__SANITIZE_THREAD__)
  __tsan_destroy_fiber(std::exchange(threadSanitizerFiber_, nullptr));
#endif
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TFiber::RunBody() {
  try {
    body_();
  } catch (const boost::context::detail::forced_unwind&) {
    throw;
  } catch (...) {
    failure_ = std::current_exception();
  }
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
