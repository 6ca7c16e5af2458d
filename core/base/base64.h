#pragma once

#include <cstdint>

namespace TS50 {

// Base64 with the standard alphabet and '=' padding.

// 4 x ceil(n / 3) characters.
int Base64EncodedLength(int byteCount);

// Writes Base64EncodedLength(byteCount) characters (no terminator) and returns their count.
int Base64Encode(char* out, const uint8_t* in, int byteCount);

// 3 x ceil(n / 4) bytes: the room Base64Decode may need.
int Base64DecodedLength(int charCount);

// Decodes as if the text were padded with '=' to a multiple of 4. A character
// outside the alphabet reads as 0. Returns the bytes produced: 3 per group,
// less 1 for a final "=" and 2 for a final "==".
int Base64Decode(uint8_t* out, const char* in, int charCount);

}  // namespace TS50
