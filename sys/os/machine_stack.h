#pragma once

#include <cstddef>

namespace TS50 {

// The bytes of machine stack left below the caller's frame: on a fiber down to the lowest byte of its
// stack, on a thread's own stack down to the end the thread was given. The largest size_t when the
// thread's stack cannot be told.
std::size_t MachineStackLeft();

}  // namespace TS50
