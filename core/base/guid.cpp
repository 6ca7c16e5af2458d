/*
 * Makes random GUIDs. CreateGuid fills 16 bytes from the kernel or, if that fails, from a mix of
 * clock and counter, then stamps the version and variant bits over either result.
 */
#include "core/base/guid.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace TS50 {

namespace {

bool FillFromKernel(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what is filled.
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Never the same twice in one process, even without the kernel's source.
void FillFromClock(unsigned char* bytes) {
  // Separates calls that read the same clock value, on any thread.
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      (serial.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull);
  // Braced initializers run left to right, and each call advances state, so the halves differ.
  const std::uint64_t halves[2] = {SplitMix64(state), SplitMix64(state)};
  std::memcpy(bytes, halves, sizeof halves);
}

}  // namespace

bool CreateGuid(TGuid& guid) {
  unsigned char bytes[16];
  const bool fromKernel = FillFromKernel(bytes, sizeof bytes);
  if (!fromKernel) FillFromClock(bytes);
  // Version 4 (random) and the standard variant, as a GUID creator marks them.
  bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);
  // Keeps the low six bits: 0xFF becomes 0xBF and 0x00 becomes 0x80.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::memcpy(guid.words, bytes, sizeof bytes);
  return fromKernel;
}

}  // namespace TS50
