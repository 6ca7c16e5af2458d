#include "sys/os/machine_stack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

#include "sys/os/fiber.h"

namespace TS50 {

namespace {

// The lowest usable byte of the calling thread's own stack, read once per thread (the call walks the
// process's mappings for the main thread); 0 when it cannot be told.
std::uintptr_t ThreadStackBottom() {
  thread_local const std::uintptr_t bottom = [] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return std::uintptr_t{0};
    void* address = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<std::uintptr_t>(address) : std::uintptr_t{0};
  }();
  return bottom;
}

}  // namespace

std::size_t MachineStackLeft() {
  // The frame's own address: a local's may lie on the address sanitizer's separate stack of frames.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const TFiber* fiber = TFiber::GetCurrent();
  const std::uintptr_t bottom =
      fiber != nullptr ? reinterpret_cast<std::uintptr_t>(fiber->GetStackBounds().bottom) : ThreadStackBottom();
  if (bottom == 0) return std::numeric_limits<std::size_t>::max();
  return here > bottom ? here - bottom : 0;
}

}  // namespace TS50
