// Reading UTF-8 one code point at a time: what the window back ends need to turn text input into
// characters. The rest of the SDK's UTF-8 handling builds on it (core/base/utf8.h).
#pragma once

#include <cstdint>

namespace TS50 {

inline bool IsUtf8ContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts: 4 from 0xF0, 3 from 0xE0, 2 from
// 0xC0, 1 for ASCII and stray continuation bytes.
int Utf8SequenceLength(unsigned char leadByte);

// Bytes the character at `text` really occupies: its sequence length, cut
// short at a terminating NUL so that no walk ever steps past the end.
int Utf8StepLength(const char* text);

// Code point of the sequence at `text`; 0 at the terminator, for a stray
// continuation byte, or when a following byte lacks its top bit.
uint32_t DecodeUtf8(const char* text);

}  // namespace TS50
