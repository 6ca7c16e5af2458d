/*
 * Encodes code points as UTF-8 and walks NUL-terminated UTF-8 text. Both counts and the
 * character-to-byte conversion advance by Utf8StepLength, so they agree on where each character
 * begins. The two ASCII helpers work on decoded code points, not on bytes.
 */
#include "core/base/utf8.h"

namespace TS50 {

int EncodeUtf8(uint32_t codePoint, char* output) {
  if (codePoint == 0xFEFF || codePoint == 0xFFFE || codePoint == 0xFFFF || codePoint > 0x10FFFF) {
    return 0;
  }
  if (codePoint < 0x80) {
    output[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    output[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    output[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  // For example U+20AC takes this branch and becomes E2 82 AC: 2 goes into the lead byte, then
  // 0x02 and 0x2C into the continuation bytes.
  if (codePoint < 0x10000) {
    output[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    output[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    output[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  output[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  output[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  output[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  output[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

int CountUtf8Chars(const char* text) {
  int count = 0;
  for (const char* p = text; *p != '\0'; p += Utf8StepLength(p)) ++count;
  return count;
}

int CountUtf8Chars(const char* text, bool* wholeSequences) {
  int count = 0;
  bool whole = true;
  for (const char* p = text; *p != '\0'; ++count) {
    const auto lead = static_cast<unsigned char>(*p);
    if (IsUtf8ContinuationByte(lead)) whole = false;
    const int step = Utf8StepLength(p);
    // The step actually taken is compared with the length the lead byte announces; a difference
    // means the sequence is not whole, though it still counts as one character.
    if (step != Utf8SequenceLength(lead)) whole = false;
    for (int i = 1; i < step; ++i) {
      if (!IsUtf8ContinuationByte(static_cast<unsigned char>(p[i]))) whole = false;
    }
    p += step;
  }
  *wholeSequences = whole;
  return count;
}

int Utf8CharsToBytes(const char* text, int count) {
  int offset = 0;
  // A count beyond the end yields the length of the whole text, and a zero or negative count
  // yields 0.
  for (int i = 0; i < count && text[offset] != '\0'; ++i) offset += Utf8StepLength(text + offset);
  return offset;
}

uint32_t ToLowerChar(uint32_t codePoint) {
  if (codePoint >= 128) return 0;
  return (codePoint >= 'A' && codePoint <= 'Z') ? codePoint + ('a' - 'A') : codePoint;
}

bool IsDigitChar(uint32_t codePoint) { return codePoint >= '0' && codePoint <= '9'; }

}  // namespace TS50
