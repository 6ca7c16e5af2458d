#include "sys/os/fiber.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <alloca.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TS50 {
namespace {

TEST(Fiber, ResumeAndYieldTakeTurns) {
  std::vector<std::string> trace;
  TFiber* self = nullptr;
  TFiber fiber([&] {
    trace.push_back("a");
    EXPECT_EQ(TFiber::GetCurrent(), self);
    EXPECT_TRUE(self->Yield());
    trace.push_back("b");
    EXPECT_TRUE(self->Yield());
    trace.push_back("c");
  });
  self = &fiber;
  EXPECT_EQ(fiber.GetState(), TFiber::TState::kNotStarted);
  EXPECT_TRUE(fiber.Resume());
  EXPECT_TRUE(fiber.IsSuspended());
  EXPECT_EQ(TFiber::GetCurrent(), nullptr);
  trace.push_back("main");
  EXPECT_TRUE(fiber.Resume());
  EXPECT_TRUE(fiber.Resume());
  EXPECT_TRUE(fiber.IsFinished());
  EXPECT_FALSE(fiber.Resume());
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "main", "b", "c"}));
}

TEST(Fiber, NestedFibersYieldToTheirOwnResumer) {
  std::vector<std::string> trace;
  std::unique_ptr<TFiber> inner, outer;
  inner = std::make_unique<TFiber>([&] {
    trace.push_back("inner1");
    inner->Yield();
    trace.push_back("inner2");
  });
  outer = std::make_unique<TFiber>([&] {
    trace.push_back("outer1");
    inner->Resume();
    EXPECT_EQ(TFiber::GetCurrent(), outer.get());
    trace.push_back("outer2");
    outer->Yield();
    inner->Resume();
    trace.push_back("outer3");
  });
  outer->Resume();
  trace.push_back("main");
  outer->Resume();
  EXPECT_TRUE(outer->IsFinished());
  EXPECT_TRUE(inner->IsFinished());
  EXPECT_EQ(trace, (std::vector<std::string>{"outer1", "inner1", "outer2", "main", "inner2",
                                             "outer3"}));
}

TEST(Fiber, ResumingARunningFiberIsRefused) {
  TFiber* self = nullptr;
  bool reentered = true;
  TFiber fiber([&] { reentered = self->Resume(); });
  self = &fiber;
  fiber.Resume();
  EXPECT_FALSE(reentered);
  EXPECT_TRUE(fiber.IsFinished());
}

TEST(Fiber, YieldOutsideItsOwnBodyDoesNothing) {
  TFiber fiber([] {});
  EXPECT_FALSE(fiber.Yield());
  EXPECT_EQ(fiber.GetState(), TFiber::TState::kNotStarted);
}

// Destroying a suspended fiber lets its body unwind itself: the cancelled
// Yield returns false, later Yields do not switch, and the body's own objects
// are destroyed on the fiber's stack.
TEST(Fiber, DestroyingASuspendedFiberCancelsIt) {
  std::vector<std::string> trace;
  struct TCleanup {
    std::vector<std::string>* trace;
    ~TCleanup() { trace->push_back("cleanup"); }
  };
  auto fiber = std::make_unique<TFiber>(nullptr);
  TFiber* self = nullptr;
  fiber = std::make_unique<TFiber>([&] {
    TCleanup cleanup{&trace};
    trace.push_back(self->Yield() ? "resumed" : "cancelled");
    trace.push_back(self->Yield() ? "resumed" : "cancelled");
    trace.push_back(self->IsCancelRequested() ? "flag" : "noflag");
  });
  self = fiber.get();
  fiber->Resume();
  fiber.reset();
  EXPECT_EQ(trace, (std::vector<std::string>{"cancelled", "cancelled", "flag", "cleanup"}));
}

TEST(Fiber, ANeverStartedFiberIsDestroyedWithoutRunning) {
  bool ran = false;
  { TFiber fiber([&] { ran = true; }); }
  EXPECT_FALSE(ran);
}

TEST(Fiber, AnExceptionFromTheBodyReachesTheResumer) {
  TFiber fiber([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(fiber.Resume(), std::runtime_error);
  EXPECT_TRUE(fiber.IsFinished());
}

TEST(Fiber, ExceptionsThrownAndCaughtOnTheFiberStayThere) {
  TFiber* self = nullptr;
  int caught = 0;
  TFiber fiber([&] {
    for (int i = 0; i < 3; ++i) {
      try {
        throw i;
      } catch (int value) {
        caught += value + 1;
      }
      self->Yield();
    }
  });
  self = &fiber;
  while (fiber.Resume() && !fiber.IsFinished()) {
  }
  EXPECT_EQ(caught, 6);
}

TEST(Fiber, StacksAreAtLeastTheDefaultAndUsable) {
  TFiber small([] {}, 50000);
  EXPECT_EQ(small.GetStackBytes(), TFiber::kDefaultStackBytes);
  // Most of the stack can be used by the body.
  int sum = 0;
  TFiber fiber([&] {
    char block[192 * 1024];
    std::memset(block, 1, sizeof(block));
    for (char c : block) sum += c;
  });
  fiber.Resume();
  EXPECT_EQ(sum, 192 * 1024);
}

// Where an overflow of a fiber's stack faulted, as the exit status of the process it happened in.
enum TFault { kFaultInGuard = 10, kFaultElsewhere, kNoFault };

TFiber::TStackBounds gGuard;

void ExitWithFaultPlace(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto guard = reinterpret_cast<std::uintptr_t>(gGuard.bottom);
  std::_Exit(address >= guard && address - guard < gGuard.size ? kFaultInGuard : kFaultElsewhere);
}

// Overflows a fiber's stack by a frame that reaches `bytesBelow` under its end and is written first at its
// lowest byte, as a native function's buffer is; ends the process with where that faulted.
[[noreturn]] void OverflowByAFrame(std::size_t bytesBelow) {
  // The handler runs on a stack of its own: the fiber's has no room left.
  static char handlerStack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = handlerStack;
  alternate.ss_size = sizeof(handlerStack);
  sigaltstack(&alternate, nullptr);
  struct sigaction action{};
  action.sa_sigaction = &ExitWithFaultPlace;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
  TFiber* self = nullptr;
  TFiber fiber([&] {
    gGuard = self->GetGuardBounds();
    // Fills the stack down to a little above its end, then enters the frame from there.
    constexpr std::size_t kLeft = 16 * 1024;
    char* const bottom = static_cast<char*>(self->GetStackBounds().bottom);
    volatile char here = 0;
    const std::size_t room = static_cast<std::size_t>(const_cast<char*>(&here) - bottom);
    volatile char* fill = static_cast<volatile char*>(alloca(room - kLeft));
    fill[0] = 1;
    [](std::size_t frameBytes) __attribute__((noinline)) {
      volatile char* frame = static_cast<volatile char*>(alloca(frameBytes));
      frame[0] = 1;
    }(kLeft + bytesBelow);
  });
  self = &fiber;
  fiber.Resume();
  std::_Exit(kNoFault);
}

// A frame larger than a page that runs past the end of a fiber's stack faults in the guard below it, however
// far it reaches into the guard: it never steps over into whatever is mapped below.
TEST(Fiber, AnOverflowByALargeFrameFaultsInTheGuard) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t bytesBelow : {2 * page, TFiber::kGuardBytes / 2, TFiber::kGuardBytes - page}) {
    SCOPED_TRACE(bytesBelow);
    EXPECT_EXIT(OverflowByAFrame(bytesBelow), ::testing::ExitedWithCode(kFaultInGuard), "");
  }
}

}  // namespace
}  // namespace TS50
