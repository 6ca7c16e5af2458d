/*
 * Checks where searches land and how strings are ordered. The tables drive Find, for a code point
 * and for a text, through combinations of flags and start; results are character indexes, and -1
 * means no match. The comparison tests switch the collation function that Compare consults, a
 * shared setting that their fixture resets after each test. The last test uses strings as map
 * keys, where equality, order and hash have to agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <unordered_map>

#include "core/base/collate.h"
#include "core/base/string.h"

namespace TS50 {
namespace {

// Not the same as 0 in a reverse search: there it stands for the last character, index 4 in
// "hello", while 0 leaves just the first character to try.
constexpr int kDefault = TString::kDefaultStart;

TEST(StringSearch, FindCodePointTable) {
  const struct {
    const char* text;
    uint32_t sought;
    TStringFlags flags;
    int start;
    int expected;
  } cases[] = {
      {"hello", 'l', kNoFlags, kDefault, 2},
      {"hello", 'l', kReverse, kDefault, 3},
      {"hello", 'l', kAfterMatch, kDefault, 3},
      {"hello", 'l', kAnchored, 1, -1},
      {"hello", 'e', kAnchored, 1, 1},
      {"hello", 'l', kNoFlags, 3, 3},
      {"hello", 'l', kNoFlags, -2, 3},
      {"hello", 'l', kReverse, 2, 2},
      {"hello", 'h', kReverse, 0, 0},
      {"hello", 'o', kReverse, 99, 4},  // a reverse start past the end starts at the last character
      {"hello", 'o', kNoFlags, 5, -1},
      {"hello", 'L', kIgnoreCase, kDefault, 2},
      {"hello", 'L', kNoFlags, kDefault, -1},
      {"hello", 'z', kNoFlags, kDefault, -1},
      {"", 'a', kNoFlags, kDefault, -1},
      {"h\xC3\xA9llo", 0xE9, kNoFlags, kDefault, 1},
      {"h\xC3\x89llo", 0xE9, kIgnoreCase, kDefault, -1},  // no folding above 127
      {"ab\x80" "cd", 'c', kNoFlags, kDefault, -1},       // a malformed character ends the search
  };
  for (const auto& c : cases) {
    // The first 'l' of "hello" is at 2, and kAfterMatch gives the index behind it, 3. kAnchored
    // tries the start position alone, so 'l' from 1 gives -1 although one follows at 2.
    EXPECT_EQ(TString(c.text).Find(c.sought, c.flags, c.start), c.expected)
        << c.text << " '" << static_cast<char>(c.sought) << "' flags " << c.flags << " start " << c.start;
  }
}

TEST(StringSearch, FindTextTable) {
  const struct {
    const char* text;
    const char* pattern;
    TStringFlags flags;
    int start;
    int expected;
  } cases[] = {
      {"hello", "LL", kIgnoreCase, kDefault, 2},
      {"hello", "LL", kNoFlags, kDefault, -1},
      {"hello", "lo", kNoFlags, kDefault, 3},
      {"hello", "llo", kAfterMatch, kDefault, 5},
      {"hello", "hello!", kNoFlags, kDefault, -1},
      {"hello", "l", kReverse, kDefault, 3},
      {"hello", "he", kReverse, kDefault, 0},
      {"hello", "el", kAnchored, 1, 1},
      {"hello", "el", kAnchored, 0, -1},
      {"hello", "", kNoFlags, 2, 2},  // an empty pattern matches at the first position tried
      {"abcabc", "bc", kNoFlags, 2, 4},
      {"abcabc", "bc", kReverse, 3, 1},
      {"\xC3\xA9t\xC3\xA9", "t\xC3\xA9", kNoFlags, kDefault, 1},
      {"\xC3\xA9T\xC3\xA9", "t\xC3\xA9", kIgnoreCase | kAfterMatch, kDefault, 3},
      {"", "a", kNoFlags, kDefault, -1},
  };
  for (const auto& c : cases) {
    // In a reverse search the start limits where a match may begin: in "abcabc" from 3, the "bc"
    // at 4 is out of reach and the one at 1 is found. With kAfterMatch the pattern's length counts
    // in characters, so the two characters matched at 1 give 3, although the match ends at byte 5.
    EXPECT_EQ(TString(c.text).Find(TString(c.pattern), c.flags, c.start), c.expected)
        << c.text << " / " << c.pattern << " flags " << c.flags << " start " << c.start;
  }
}

TEST(StringSearch, FindFirstOf) {
  // The argument is a set of characters, not a sequence: 'l' at 2 comes before the 'o' at 4.
  EXPECT_EQ(TString("hello").FindFirstOf("ol", 0), 2);
  EXPECT_EQ(TString("hello").FindFirstOf("ol", 4), 4);
  EXPECT_EQ(TString("hello").FindFirstOf("xyz"), -1);
  EXPECT_EQ(TString("hello").FindFirstOf(""), -1);
  EXPECT_EQ(TString("hello").FindFirstOf("h", 5), -1);
  EXPECT_EQ(TString("a\xC3\xA9" "b/c").FindFirstOf("/\xC3\xA9"), 1);
  // -5 of 12 characters is index 7, the backslash itself; the '/' at 4 lies before the start.
  EXPECT_EQ(TString("path/to\\file").FindFirstOf("\\/", -5), 7);
}

TEST(StringSearch, StartsWithComparesLeadingBytes) {
  struct Case {
    const char* text;
    const char* prefix;
    bool expected;
  };
  const Case cases[] = {
      {"assets/x", "assets", true}, {"assets", "assets/", false}, {"Assets", "assets", false},
      {"abc", "", true},            {"", "", true},                {"", "a", false},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9", true},
  };
  for (const Case& c : cases) {
    // The comparison respects case, a prefix longer than the text never matches, and an empty
    // prefix matches even an empty text.
    EXPECT_EQ(TString(c.text).StartsWith(c.prefix), c.expected) << c.text << " / " << c.prefix;
  }
}

TEST(StringSearch, ResolveStart) {
  const TString s("hello");
  EXPECT_EQ(s.ResolveStart(kDefault), 0);
  EXPECT_EQ(s.ResolveStart(kDefault, kReverse), 4);
  // An empty text has no last character, so the reverse start is -1 and not a usable index.
  EXPECT_EQ(TString().ResolveStart(kDefault, kReverse), -1);
  // A forward start past the end is held at the length, one behind the last character.
  EXPECT_EQ(s.ResolveStart(9), 5);
  EXPECT_EQ(s.ResolveStart(-2), 3);
}

class StringCompare : public ::testing::Test {
 protected:
  // The installed function outlives the test that set it, so leaving it in place would change the
  // order that later tests see.
  void TearDown() override { SetCollateFunctionForTesting(nullptr); }
};

TEST_F(StringCompare, BytewiseWithoutALibrary) {
  SetCollateFunctionForTesting(nullptr);
  EXPECT_EQ(TString("abc").Compare("abd"), -1);
  EXPECT_EQ(TString("abd").Compare("abc"), 1);
  EXPECT_EQ(TString("abc").Compare("abc"), 0);
  EXPECT_EQ(TString("ab").Compare("abc"), -1);
  // 0xC3 is 195 and 'z' is 122; read as a signed char the first would be negative and sort before
  // it.
  EXPECT_EQ(TString("\xC3\xA9").Compare("z"), 1);  // unsigned bytes
  EXPECT_EQ(TString("ABC").Compare("abc"), -1);
  EXPECT_EQ(TString("ABC").Compare("abc", kIgnoreCase), 0);
  EXPECT_EQ(TString("abc").Compare("ABD", kIgnoreCase), -1);
}

TEST_F(StringCompare, CaseBlindResultKeepsItsSignForFarApartBytes) {
  // 0xFF - 0x01 is 254, whose low byte read as signed is negative.
  SetCollateFunctionForTesting(nullptr);
  EXPECT_EQ(TString("\xFF").Compare("\x01", kIgnoreCase), 1);
  EXPECT_EQ(TString("\x01").Compare("\xFF", kIgnoreCase), -1);
  // 'a' and 'A' are equal without case, so the second bytes decide: 0xF0 - 0x10 is 224, which is
  // also negative as a signed byte.
  EXPECT_EQ(TString("a\xF0").Compare("A\x10", kIgnoreCase), 1);
}

// Negating strcmp turns the order round, so a result tells whether this function or the bytewise
// comparison was used.
int ReverseOrder(const char* a, const char* b) { return 256 * -strcmp(a, b); }

TEST_F(StringCompare, UsesTheCollationFunctionWhenInstalled) {
  SetCollateFunctionForTesting(ReverseOrder);
  // A result of +-256 has a zero low byte; it must still order.
  EXPECT_EQ(TString("a").Compare("b"), 1);
  EXPECT_EQ(TString("b").Compare("a"), -1);
  // 'B' (66) is below 'a' (97), which reversed gives 1. Folded to 'b' it would be above 'a' and
  // give -1.
  EXPECT_EQ(TString("B").Compare("a", kIgnoreCase), 1);  // no case folding then
  EXPECT_TRUE(TString("b") < TString("a"));
  // Empty strings never reach the library.
  EXPECT_EQ(TString().Compare("a"), -1);
}

TEST_F(StringCompare, MissingLibraryIsNotFound) {
  // The test program has no "qmlocale.so" beside it.
  EXPECT_EQ(LoadCollateHandler(), nullptr);
}

TEST(StringKeys, WorkInOrderedAndHashedMaps) {
  // The map orders its keys with operator<, which follows the installed collation function, so
  // that function must not change while such a map is in use.
  std::map<TString, int> ordered;
  std::unordered_map<TString, int> hashed;
  const char* keys[] = {"beta", "alpha", "", "\xC3\xA9t\xC3\xA9", "gamma"};
  for (int i = 0; i < 5; ++i) {
    ordered[keys[i]] = i;
    hashed[keys[i]] = i;
  }
  // Keys built separately (other buffers) find the same entries.
  TString built("alp");
  built += "ha";
  EXPECT_EQ(ordered.at(built), 1);
  EXPECT_EQ(hashed.at(built), 1);
  EXPECT_EQ(hashed.at(TString()), 2);
  EXPECT_EQ(ordered.begin()->first, TString(""));
  EXPECT_EQ(std::next(ordered.begin())->first, TString("alpha"));
  // Equal texts must hash alike even when they were built in different ways, or the lookups above
  // would miss.
  EXPECT_EQ(std::hash<TString>()(built), std::hash<TString>()(TString("alpha")));
  EXPECT_TRUE(TString("a") != TString("b"));
  EXPECT_TRUE("abc" == TString("abc"));
}

}  // namespace
}  // namespace TS50
