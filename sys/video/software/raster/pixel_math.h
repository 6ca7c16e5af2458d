// The integer arithmetic every pixel path shares, so the general and the specialised paths agree
// bit for bit.
#pragma once

#include <cstdint>

namespace TS50::video {

// x / 255 rounded to nearest (no ties occur for integers), for 0 <= x < 2^31 - 127.
constexpr int Div255(int x) { return (x + 127) / 255; }

// The same for 0 <= x <= 65025 with shifts only; the vector paths use this form.
constexpr int Div255Shift(int x) {
  const int y = x + 128;
  return (y + (y >> 8)) >> 8;
}

// a * b / 255 rounded: the product of two 8-bit colour values.
constexpr int MulColor(int a, int b) { return Div255(a * b); }

constexpr int ClampColor(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

// Floor division for a positive divisor.
constexpr std::int64_t FloorDiv(std::int64_t numerator, std::int64_t divisor) {
  const std::int64_t quotient = numerator / divisor;
  return (numerator % divisor != 0 && numerator < 0) ? quotient - 1 : quotient;
}

constexpr std::int64_t CeilDiv(std::int64_t numerator, std::int64_t divisor) { return -FloorDiv(-numerator, divisor); }

}  // namespace TS50::video
