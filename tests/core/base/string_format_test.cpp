/*
 * Pins down how TString::Format turns a pattern and typed arguments into text, where the type of
 * the value passed, and not the length letters in the directive, decides how it is read. Each
 * expectation runs through one macro that formats and compares the bytes, so a case is one line of
 * expected text, pattern and arguments. The last tests cover AssignFormat, which writes its result
 * over an existing string, and Printf with short texts and texts of several thousand bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "core/base/string.h"

namespace TS50 {
namespace {

// Stays an incomplete type, so a pointer to it can be printed as an address but never read
// through.
struct TWindowStub;

// The formatted string is a temporary that lives until the comparison is done, because both are in
// one full expression.
#define EXPECT_FORMAT(expected, ...) EXPECT_STREQ(TString::Format(__VA_ARGS__).CStr(), expected)

TEST(StringFormat, DirectivesAndArgumentNumbers) {
  EXPECT_FORMAT("1 and 2", "%s and %s", 1, 2);
  EXPECT_FORMAT("2 1", "%2% %1%", 1, 2);
  // A numbered directive does not move the running position: %s takes "a", %1% repeats it, and the
  // next %s still gets "b".
  EXPECT_FORMAT("a a b", "%s %1% %s", "a", "b");
  EXPECT_FORMAT("7", "%0%", 7, 8);         // 0 takes the first argument
  EXPECT_FORMAT("7 7", "%s %3%", 7, 8);    // so does a number past the end
  EXPECT_FORMAT("1 1", "%s %s", 1);        // and a directive with nothing left
  EXPECT_FORMAT("5 of 100%", "%d of 100%", 5);
  EXPECT_FORMAT("100% sure 3", "100%% sure %d", 3);
  EXPECT_FORMAT("a%%b", "a%%%%b", 1);
  // The space counts as a flag and 'd' as the conversion, so "% d" as a whole becomes " 7" and
  // "one" is left.
  EXPECT_FORMAT("50 7one", "50% done", 7);  // a lone '%' takes the next letter
  EXPECT_FORMAT("plain % text", "plain %% text");
  EXPECT_FORMAT("a  b", "a %s b");          // no arguments at all
  EXPECT_FORMAT("", TString(), 1);
}

TEST(StringFormat, TextConversionByArgumentType) {
  const TString word("x");
  char buffer[] = "mutable";
  const char* nullText = nullptr;
  const TWindowStub* noWindow = nullptr;
  enum TColour { kRed = 3 };
  EXPECT_FORMAT("7", "%s", 7u);
  EXPECT_FORMAT("-5", "%s", -5);
  EXPECT_FORMAT("5000000000", "%s", 5000000000L);
  EXPECT_FORMAT("18446744073709551615", "%s", UINT64_MAX);
  EXPECT_FORMAT("1.500000", "%s", 1.5f);
  EXPECT_FORMAT("[true] [false]", "%s %s", true, false);
  EXPECT_FORMAT("[null]", "%s", noWindow);
  EXPECT_FORMAT("[null]", "%s", nullptr);
  EXPECT_FORMAT("x", "%ws", word);
  EXPECT_FORMAT("mutable", "%s", buffer);
  // A null char pointer counts as text and gives "(null)", unlike the two null pointers above,
  // which give "[null]".
  EXPECT_FORMAT("(null)", "%s", nullText);
  EXPECT_FORMAT("3", "%s", kRed);
  EXPECT_FORMAT("   ab|cd   |", "%5s|%-5s|", "ab", TString("cd"));
  EXPECT_FORMAT("ab", "%.2s", "abcdef");
  EXPECT_FORMAT("  [true]", "%8s", true);
}

TEST(StringFormat, CharacterConversionByArgumentType) {
  // Holds its own address, which differs from run to run; %c gives '#' for it whatever the value.
  const void* pointer = &pointer;
  EXPECT_FORMAT("\xC3\xA9", "%c", TString("\xC3\xA9t\xC3\xA9"));
  // An integer is taken as a code point, so 0xE9 comes out as two UTF-8 bytes.
  EXPECT_FORMAT("\xC3\xA9", "%c", 0xE9);
  EXPECT_FORMAT("\xC3\xA9", "%c", "\xC3\xA9" "t\xC3\xA9");
  EXPECT_FORMAT("A", "%c", 65.7f);
  EXPECT_FORMAT("T", "%c", true);
  EXPECT_FORMAT("#", "%c", pointer);
  EXPECT_FORMAT("A", "%5c", 'A');  // width is not used
  EXPECT_FORMAT("ab", "a%cb", 0);  // code point 0 gives nothing
}

TEST(StringFormat, IntegerConversionUsesTheWidthOfTheValuePassed) {
  EXPECT_FORMAT("5000000000", "%d", 5000000000L);
  EXPECT_FORMAT("5000000000", "%ld", 5000000000L);
  EXPECT_FORMAT("5000000000", "%lld", 5000000000LL);
  EXPECT_FORMAT("5000000000", "%I64d", int64_t{5000000000});
  EXPECT_FORMAT("-5000000000", "%i", -5000000000L);
  EXPECT_FORMAT("ffffffffffffffff", "%lx", -1L);
  EXPECT_FORMAT("ffffffff", "%x", -1);
  EXPECT_FORMAT("4294967295", "%u", -1);
  EXPECT_FORMAT("12", "%ld", 12);  // a long directive given an int
  EXPECT_FORMAT("12", "%hd", 12);
  // 2 to the power 40 needs more than 32 bits and must not be cut to them, although %u names a
  // 32-bit type.
  EXPECT_FORMAT("1099511627776", "%u", uint64_t{1} << 40);
  EXPECT_FORMAT("00042|+7|  -3|0x1f|17", "%05d|%+d|%4d|%#x|%o", 42, 7, -3, 31, 15);
  EXPECT_FORMAT("1 0", "%d %d", true, false);
  EXPECT_FORMAT("42", "%d", TString("42abc"));
  EXPECT_FORMAT("-3", "%d", -3.9);
  EXPECT_FORMAT("2147483647", "%d", 1e30);  // cut into range, never undefined
}

TEST(StringFormat, PointersPrintAtFullWidth) {
  // The address needs 48 bits, so a conversion through a 32-bit integer would lose the leading
  // "1234". It is never dereferenced.
  const auto* high = reinterpret_cast<const TWindowStub*>(uintptr_t{0x123456789ABC});
  EXPECT_FORMAT("[123456789abc]", "%s", high);
  EXPECT_FORMAT("123456789abc", "%x", high);
  EXPECT_FORMAT("0000123456789ABC", "%p", high);
  EXPECT_FORMAT("0000000000000000", "%p", nullptr);
  EXPECT_FORMAT("atlas:123456789abc", "atlas:%x", high);
}

TEST(StringFormat, FloatingConversion) {
  EXPECT_FORMAT("1.500000", "%f", 1.5);
  EXPECT_FORMAT("1.500000", "%Lf", 1.5);   // no long double is passed
  EXPECT_FORMAT("  3.1", "%5.1f", 3.14159);
  EXPECT_FORMAT("2.50e+00", "%.2e", 2.5f);
  // The value is above the largest int; read as signed it would print as a negative number.
  EXPECT_FORMAT("3000000000.000000", "%f", 3000000000u);
  EXPECT_FORMAT("-1.000000", "%f", -1);
  EXPECT_FORMAT("1.000000", "%f", true);
  EXPECT_FORMAT("2.500000", "%f", TString("2.5"));
  EXPECT_FORMAT("2.500000", "%Lf", "2.5");  // read-only text under 'L' is read as a number
}

TEST(StringFormat, UnsafeDirectivePartsAreDropped) {
  EXPECT_FORMAT("42", "%*d", 42);         // no width is taken from the arguments
  EXPECT_FORMAT("abc", "%.*s", "abc");
  EXPECT_FORMAT("ab", "a%nb", 5);         // nothing is stored through an argument
  // The dropped %n still uses up its argument, the 6, so the second %d prints 8.
  EXPECT_FORMAT("7 8", "%d%n %d", 7, 6, 8);
  EXPECT_FORMAT("3", "%zd", 3);
  EXPECT_FORMAT("x", "%ls", "x");
  EXPECT_EQ(TString::Format("%999999999d", 1).ByteLength(), 65535);
}

TEST(StringFormat, AssignFormatReplacesTheText) {
  TString s("old");
  s.AssignFormat("%s-%d", TString("new"), 2);
  EXPECT_STREQ(s.CStr(), "new-2");
  // The result is a literal '%' followed by the old text, so "new-2" has to be read before it is
  // replaced.
  s.AssignFormat(TString("%%%s"), s);  // may format itself
  EXPECT_STREQ(s.CStr(), "%new-2");
}

TEST(StringPrintf, ShortAndLongTexts) {
  EXPECT_STREQ(TString::Printf("%d-%s", 5, "x").CStr(), "5-x");
  EXPECT_TRUE(TString::Printf("%s", "").IsEmpty());
  const std::string big(5000, 'q');
  const TString whole = TString::Printf("<%s>", big.c_str());
  EXPECT_EQ(whole.ByteLength(), 5002);
  EXPECT_EQ(whole.Length(), 5002);
  EXPECT_EQ(std::string(whole.CStr()), "<" + big + ">");
  const std::string exact(4095, 'e');  // the first length that no longer fits the scratch buffer
  // 4095 bytes and the '!' make 4096, and the terminator needs one more.
  EXPECT_EQ(TString::Printf("%s!", exact.c_str()).ByteLength(), 4096);
}

}  // namespace
}  // namespace TS50
