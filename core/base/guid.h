#pragma once

#include <cstdint>

namespace TS50 {

// A 16-byte GUID, read by its users as four 32-bit words (random seeds, ids).
struct TGuid {
  std::uint32_t words[4] = {0, 0, 0, 0};
};

// Fills `guid` with a new random (version 4) GUID from the kernel's random
// source. Should that source fail, the record is still filled, from a
// process-unique mix of the clock and a counter, and the result is false.
bool CreateGuid(TGuid& guid);

}  // namespace TS50
