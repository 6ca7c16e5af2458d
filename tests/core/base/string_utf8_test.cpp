#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/base/utf8.h"

namespace TS50 {
namespace {

TEST(StringUtf8, EncodeTable) {
  const struct {
    uint32_t codePoint;
    const char* expected;
  } cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},  // surrogates are encoded like other values
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xFEFF, ""},
      {0xFFFE, ""},
      {0xFFFF, ""},
      {0x110000, ""},
  };
  for (const auto& c : cases) {
    char out[kMaxUtf8Bytes] = {};
    const int n = EncodeUtf8(c.codePoint, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected) << std::hex << c.codePoint;
    if (n > 0) {
      EXPECT_EQ(DecodeUtf8(std::string(out, static_cast<size_t>(n)).c_str()), c.codePoint);
    }
  }
}

TEST(StringUtf8, DecodeOfMalformedSequences) {
  EXPECT_EQ(DecodeUtf8(""), 0u);
  EXPECT_EQ(DecodeUtf8("\x80"), 0u);            // stray continuation byte
  EXPECT_EQ(DecodeUtf8("\xC3" "A"), 0u);        // following byte lacks its top bit
  EXPECT_EQ(DecodeUtf8("\xE2\x82"), 0u);        // cut short by the terminator
  EXPECT_EQ(DecodeUtf8("\xC1\x81"), 0x41u);     // overlong forms are accepted
  EXPECT_EQ(DecodeUtf8("\xC3\xE9"), 0xE9u);     // only the top bit is tested
}

// Texts in exactly-sized heap blocks, so that the address sanitizer sees any
// read past the terminator.
std::unique_ptr<char[]> Exact(const char* text) {
  auto copy = std::make_unique<char[]>(strlen(text) + 1);
  memcpy(copy.get(), text, strlen(text) + 1);
  return copy;
}

TEST(StringUtf8, CountingNeverReadsPastTheEnd) {
  const struct {
    const char* text;
    int chars;
    bool whole;
  } cases[] = {
      {"", 0, true},
      {"abc", 3, true},
      {"\xC3\xA9\xE2\x82\xAC", 2, true},
      {"a\xF0\x9F", 2, false},  // a cut-short sequence counts as one character
      {"\x80\x80", 2, false},
      {"\xC3" "A", 1, false},   // the lead byte's length is trusted
  };
  for (const auto& c : cases) {
    const auto text = Exact(c.text);
    bool whole = !c.whole;
    EXPECT_EQ(CountUtf8Chars(text.get()), c.chars) << c.text;
    EXPECT_EQ(CountUtf8Chars(text.get(), &whole), c.chars) << c.text;
    EXPECT_EQ(whole, c.whole) << c.text;
    EXPECT_EQ(Utf8CharsToBytes(text.get(), 100), static_cast<int>(strlen(c.text)));
  }
  EXPECT_EQ(Utf8CharsToBytes("\xC3\xA9" "ab", 2), 3);
  EXPECT_EQ(Utf8StepLength(Exact("\xF0\x9F").get()), 2);
}

TEST(StringUtf8, CharacterClasses) {
  EXPECT_EQ(ToLowerChar('Q'), static_cast<uint32_t>('q'));
  EXPECT_EQ(ToLowerChar('7'), static_cast<uint32_t>('7'));
  EXPECT_EQ(ToLowerChar(0xC9), 0u);
  EXPECT_TRUE(IsDigitChar('0'));
  EXPECT_TRUE(IsDigitChar('9'));
  EXPECT_FALSE(IsDigitChar('a'));
  EXPECT_FALSE(IsDigitChar(0x0663));  // a non-ASCII digit
}

}  // namespace
}  // namespace TS50
