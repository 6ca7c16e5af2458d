#pragma once

#include <cstdint>

#include "sys/os/utf8_decode.h"

// Decoding (DecodeUtf8, Utf8StepLength, Utf8SequenceLength) lives in sys/os/utf8_decode.h.

namespace TS50 {

// Longest UTF-8 form of one code point; EncodeUtf8 needs this much room.
constexpr int kMaxUtf8Bytes = 4;

// Writes the UTF-8 form of `codePoint` (1 to 4 bytes, no NUL) and returns the
// byte count. U+FEFF, U+FFFE, U+FFFF and values above U+10FFFF are excluded:
// nothing is written and 0 is returned.
int EncodeUtf8(uint32_t codePoint, char* output);

// Number of code points before the terminator.
int CountUtf8Chars(const char* text);
// The same count, also telling whether every sequence is whole: no stray
// continuation byte where a character starts and a continuation byte after
// every lead. Only over such text does a walk that steps backward over
// continuation bytes meet the same characters as a forward walk.
int CountUtf8Chars(const char* text, bool* wholeSequences);

// Bytes taken by the first `count` characters, stopping early at the terminator.
int Utf8CharsToBytes(const char* text, int count);

// tolower for code points below 128, 0 for every other.
uint32_t ToLowerChar(uint32_t codePoint);

// True for the ASCII digits only.
bool IsDigitChar(uint32_t codePoint);

}  // namespace TS50
