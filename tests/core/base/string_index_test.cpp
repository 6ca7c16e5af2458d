/*
 * Checks the text class through its character-based interface: lengths, indexing, substrings,
 * number parsing and the edits that append, erase, insert and replace. Indexes count code points
 * while the text is stored as UTF-8 bytes, so the data mixes characters of one to four bytes with
 * malformed sequences. Copies must stay independent, and the counts and index position a string
 * remembers must stay right after an edit. The edit tables therefore compare the result with a
 * string built afresh from the expected text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/string.h"

namespace TS50 {
namespace {

// A range of characters in a text, and the text the operation on that range should give.
struct TRangeCase {
  const char* text;
  // Counts characters, not bytes. A negative start counts back from the end, so -2 in "abcdef" is
  // index 4.
  int start;
  // -1 reaches to the end of the text, and a count larger than what is left does the same.
  int count;
  const char* expected;
};

TEST(StringBasics, EveryEmptyFormIsTheSameEmptyString) {
  // Several constructors meet here: a byte count of 0, code point 0 and the excluded code point
  // 0xFEFF must all give what the default constructor gives.
  const TString forms[] = {TString(), TString(""), TString(static_cast<const char*>(nullptr)),
                           TString("abc", 0), TString(0u), TString(0xFEFFu)};
  for (const TString& s : forms) {
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.NotEmpty());
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.ByteLength(), 0);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_TRUE(s.IsAscii());
    EXPECT_EQ(s.Compare(TString()), 0);
    EXPECT_EQ(s, TString(""));
    EXPECT_EQ(s.Compare("a"), -1);
    EXPECT_EQ(TString("a").Compare(s), 1);
  }
}

TEST(StringBasics, LengthsCountCodePoints) {
  const TString s("h\xC3\xA9llo");  // héllo
  // 'é' takes two bytes, so 5 characters fill 6 bytes.
  EXPECT_EQ(s.Length(), 5);
  EXPECT_EQ(s.ByteLength(), 6);
  EXPECT_FALSE(s.IsAscii());
  EXPECT_EQ(TString("\xE2\x82\xAC\xF0\x9F\x98\x80").Length(), 2);  // euro sign, emoji
  EXPECT_TRUE(TString("plain ascii").IsAscii());
  // Every byte counts, also one past a NUL-free prefix of ASCII.
  EXPECT_FALSE(TString("abcdefgh\x80").IsAscii());
}

TEST(StringBasics, ConstructorFromBytesStopsAtNulAndTakesAllWhenNegative) {
  EXPECT_STREQ(TString("abcdef", 3).CStr(), "abc");
  EXPECT_EQ(TString("ab\0cd", 5).ByteLength(), 2);
  EXPECT_STREQ(TString("abc", -1).CStr(), "abc");
  // A null pointer outweighs its count: 4 bytes are asked for, but none can be read.
  EXPECT_TRUE(TString(nullptr, 4).IsEmpty());
}

TEST(StringBasics, CodePointConstructorExcludesNonCharacters) {
  EXPECT_STREQ(TString(0xE9u).CStr(), "\xC3\xA9");
  EXPECT_EQ(TString(0x1F600u).Length(), 1);
  EXPECT_TRUE(TString(0xFFFEu).IsEmpty());
  EXPECT_TRUE(TString(0xFFFFu).IsEmpty());
  // One past 0x10FFFF, the highest Unicode code point.
  EXPECT_TRUE(TString(0x110000u).IsEmpty());
}

TEST(StringBasics, CharAtAndNormalizeIndex) {
  const TString s("h\xC3\xA9llo");
  const struct {
    int index;
    uint32_t expected;
  } cases[] = {{0, 'h'}, {1, 0xE9}, {2, 'l'}, {4, 'o'}, {-1, 'o'}, {-4, 0xE9}, {5, 0}, {99, 0}, {-9, 'h'}};
  // With 5 characters, -4 is index 1, and -9 goes past the front and is held at 0, which gives
  // 'h'. An index past the end is not held at the last character: 5 and 99 give 0.
  for (const auto& c : cases) EXPECT_EQ(s.CharAt(c.index), c.expected) << "index " << c.index;
  EXPECT_EQ(s.NormalizeIndex(3), 3);
  EXPECT_EQ(s.NormalizeIndex(-2), 3);
  EXPECT_EQ(s.NormalizeIndex(-20), 0);
  EXPECT_EQ(TString().CharAt(0), 0u);
}

// The index cache may walk forward, backward or from the start; every route
// must meet the same characters.
std::vector<uint32_t> WalkOrder(const TString& s, const std::vector<int>& order) {
  std::vector<uint32_t> seen;
  // All lookups go through the same string, so each one starts with the cache as the one before
  // left it.
  for (int i : order) seen.push_back(s.CharAt(i));
  return seen;
}

TEST(StringBasics, CharAtIsTheSameWhicheverWayTheCacheWalks) {
  const char* texts[] = {
      "a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d\xC3\xBC",
      // Malformed: a lead without its continuation, stray continuation bytes,
      // an overlong form and a sequence cut short by the end.
      "x\xC3" "Ay\x80\x80z\xC1\x81w\xE2\x82",
  };
  for (const char* text : texts) {
    const int length = TString(text).Length();
    std::vector<int> forward, backward, jumping;
    for (int i = 0; i < length; ++i) forward.push_back(i);
    for (int i = length - 1; i >= 0; --i) backward.push_back(i);
    // The first text has 8 characters and is read in the order 0, 7, 6, 5 and so on; the second
    // has 9 and is read as 0, 7, 5, 3, 1, 8, 6, 4, 2. 7 shares no factor with either length, so
    // each index comes up once. A new text whose length is a multiple of 7 would lose that.
    for (int i = 0; i < length; ++i) jumping.push_back((i * 7) % length);

    std::vector<uint32_t> expected;  // each index on a fresh string
    // No earlier lookup can influence these values, so they can serve as the measure for the
    // shared string.
    for (int i = 0; i < length; ++i) expected.push_back(TString(text).CharAt(i));

    const TString shared(text);
    EXPECT_EQ(WalkOrder(shared, forward), expected) << text;
    std::vector<uint32_t> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(WalkOrder(shared, backward), reversed) << text;
    std::vector<uint32_t> jumped;
    for (int i : jumping) jumped.push_back(expected[static_cast<size_t>(i)]);
    EXPECT_EQ(WalkOrder(shared, jumping), jumped) << text;
  }
}

TEST(StringBasics, SubstringTable) {
  const TRangeCase cases[] = {
      {"abc", 1, -1, "bc"},   {"abc", 3, 1, ""},   {"abc", 1, -2, ""},  {"abc", 0, 2, "ab"},
      {"abc", -2, 1, "b"},    {"abc", 1, 10, "bc"}, {"abc", 0, 0, ""},  {"abc", -10, 1, "a"},
      {"", 0, 1, ""},         {"h\xC3\xA9llo", 1, 3, "\xC3\xA9ll"},    {"h\xC3\xA9llo", -4, 1, "\xC3\xA9"},
      {"abc", 1, 2147483647, "bc"},
  };
  for (const auto& c : cases) {
    // A start before the front is held at 0, so -10 with count 1 gives "a". A count of -2 gives an
    // empty text, unlike -1. Start 1 plus the count 2147483647 does not fit an int, so the end
    // cannot come from a plain int addition.
    const TString sub = TString(c.text).Substring(c.start, c.count);
    EXPECT_STREQ(sub.CStr(), c.expected) << c.text << " " << c.start << " " << c.count;
    EXPECT_EQ(sub.Length(), TString(c.expected).Length());
  }
}

TEST(StringBasics, NumbersFromACharacterIndex) {
  const TString s("x\xC3\xA9-42.5 ");
  // Index 2 is the '-', which is byte 3 because 'é' takes two. Parsing ends at the '.', and -6
  // below names the same character, since the text has 8.
  EXPECT_EQ(s.ToInt(2), -42);
  EXPECT_FLOAT_EQ(s.ToFloat(2), -42.5f);
  EXPECT_EQ(s.ToInt(-6), -42);
  EXPECT_EQ(s.ToInt(99), 0);
  EXPECT_EQ(TString().ToInt(), 0);
  EXPECT_EQ(TString("ff").ToULong(0, 16), 255u);
  EXPECT_EQ(TString("0x1A").ToULong(0, 16), 26u);
  // strtoul's 32-bit results: range errors give the maximum, '-' negates.
  EXPECT_EQ(TString("4294967295").ToULong(), 4294967295u);
  // One more than 32 bits can hold, so the result stays at the maximum instead of wrapping to 0.
  EXPECT_EQ(TString("4294967296").ToULong(), 4294967295u);
  EXPECT_EQ(TString("-1").ToULong(), 4294967295u);
  EXPECT_EQ(TString("-2").ToULong(), 4294967294u);
  // A second sign is not a digit, so no number is read and the result is 0.
  EXPECT_EQ(TString("--2").ToULong(), 0u);
  EXPECT_EQ(TString(" 12").ToULong(), 12u);
}

TEST(StringEdit, CopiesNeverSeeEachOthersChanges) {
  TString a("shared text");
  TString b = a;
  const TString c = a;
  b += "!";
  // Removes "shared " from a alone, after b has already grown; c has to keep the text all three
  // began with.
  a.Erase(0, 7);
  EXPECT_STREQ(a.CStr(), "text");
  EXPECT_STREQ(b.CStr(), "shared text!");
  EXPECT_STREQ(c.CStr(), "shared text");
  TString d = c;
  d.ToLower();
  d.Replace("text", "TEXT");
  d.Insert(0, ">");
  EXPECT_STREQ(d.CStr(), ">shared TEXT");
  EXPECT_STREQ(c.CStr(), "shared text");
}

TEST(StringEdit, AppendingKeepsCountsRight) {
  TString s;
  s += 'a';
  s += 0xE9u;
  s += TString("b\xE2\x82\xAC");
  // The count is in bytes: "cd" is taken and "ef" is left out.
  s.Append("cdef", 2);
  EXPECT_STREQ(s.CStr(), "a\xC3\xA9" "b\xE2\x82\xAC" "cd");
  EXPECT_EQ(s.Length(), 6);
  // Index -3 of 6 characters is 3, the euro sign.
  EXPECT_EQ(s.CharAt(-3), 0x20ACu);

  // Appending 0 or an excluded code point changes nothing.
  const int before = s.Length();
  s += 0xFEFFu;
  s += 0u;
  EXPECT_EQ(s.Length(), before);
  EXPECT_EQ(s.ByteLength(), 9);

  const TString sum = TString("x\xC3\xA9") + TString("y") + 0x20ACu;
  EXPECT_STREQ(sum.CStr(), "x\xC3\xA9y\xE2\x82\xAC");
  EXPECT_EQ(sum.Length(), 4);
}

TEST(StringEdit, JoiningHalvesOfACharacterCountsOneCharacter) {
  // A lead byte alone and a continuation byte alone count one each, but
  // joined they are one character: counts must not simply be added.
  const TString lead("\xC3");
  const TString tail("\xA9");
  EXPECT_EQ(lead.Length(), 1);
  EXPECT_EQ(tail.Length(), 1);
  EXPECT_EQ((lead + tail).Length(), 1);
  TString joined = lead;
  joined += tail;
  EXPECT_EQ(joined.Length(), 1);
  EXPECT_EQ(joined.CharAt(0), 0xE9u);
  // The lead byte takes the 'b' with it as one character, so this text has 2 characters and index
  // 2 is its end. The tail lands after the 'b' and stays a stray byte, which makes 3 characters.
  TString inserted("a\xC3" "b");
  inserted.Insert(2, tail);
  EXPECT_EQ(inserted.Length(), 3);
}

TEST(StringEdit, AppendingItsOwnText) {
  TString s("ab\xC3\xA9");
  s += s;
  EXPECT_STREQ(s.CStr(), "ab\xC3\xA9" "ab\xC3\xA9");
  EXPECT_EQ(s.Length(), 6);
  // The source lies inside the string's own buffer, so its two bytes, 'b' and a bare lead byte,
  // must still be readable if the append moves the text to a larger one.
  s.Append(s.CStr() + 1, 2);
  EXPECT_STREQ(s.CStr(), "ab\xC3\xA9" "ab\xC3\xA9" "b\xC3");
  // Drops the leading "ab" by assigning from the string's own tail, which must be copied before
  // the old buffer goes.
  s = s.CStr() + 2;
  EXPECT_STREQ(s.CStr(), "\xC3\xA9" "ab\xC3\xA9" "b\xC3");
  const std::string before = s.CStr();
  s.Insert(1, s);
  // Character 1 begins at byte 2, so the old text goes in between its own first 'é' and the rest.
  const std::string expected = "\xC3\xA9" + before + before.substr(2);
  EXPECT_EQ(s.CStr(), expected);
  // The inserted copy ends in a bare lead byte, which swallows the 'a' after it.
  EXPECT_EQ(s.Length(), 11);
}

TEST(StringEdit, EraseTable) {
  const TRangeCase cases[] = {
      {"abcdef", 1, 2, "adef"}, {"abcdef", 4, -1, "abcd"}, {"abcdef", -2, 1, "abcdf"},
      {"abcdef", 6, 1, "abcdef"}, {"abcdef", 2, 100, "ab"}, {"abcdef", 0, 0, "abcdef"},
      {"a\xC3\xA9\xE2\x82\xAC" "b", 1, 2, "ab"}, {"abc", 0, -1, ""},
  };
  for (const auto& c : cases) {
    TString s(c.text);
    s.CharAt(-1);  // leave the index cache past the edit
    s.Erase(c.start, c.count);
    EXPECT_STREQ(s.CStr(), c.expected) << c.text << " " << c.start << " " << c.count;
    EXPECT_EQ(s.Length(), TString(c.expected).Length());
    // A cache position kept from before the edit would no longer match the bytes and could give
    // another character here.
    EXPECT_EQ(s.CharAt(-1), TString(c.expected).CharAt(-1));
  }
}

TEST(StringEdit, InsertTable) {
  const struct {
    const char* text;
    int position;
    const char* inserted;
    const char* expected;
  } cases[] = {
      {"abc", 0, "X", "Xabc"},  {"abc", 3, "X", "abcX"}, {"abc", 9, "X", "abcX"},
      {"abc", 1, "\xC3\xA9", "a\xC3\xA9" "bc"}, {"abc", -1, "X", "abXc"}, {"abc", 1, "", "abc"},
      {"", 0, "X", "X"},
  };
  for (const auto& c : cases) {
    TString s(c.text);
    s.CharAt(-1);
    // -1 means before the last character, so "abc" becomes "abXc". To append, the position must be
    // the length or more: 3 and 9 both give "abcX".
    s.Insert(c.position, c.inserted);
    EXPECT_STREQ(s.CStr(), c.expected) << c.text << " " << c.position;
    EXPECT_EQ(s.Length(), TString(c.expected).Length());
    EXPECT_EQ(s.CharAt(-1), TString(c.expected).CharAt(-1));
  }
}

TEST(StringEdit, ReplaceTable) {
  const struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    TStringFlags flags;
    int start;
    const char* expected;
  } cases[] = {
      {"a%%%%b", "%%", "%", kAll, TString::kDefaultStart, "a%%b"},
      {"one two one", "one", "1", kNoFlags, TString::kDefaultStart, "1 two one"},
      {"one two one", "one", "1", kAll, TString::kDefaultStart, "1 two 1"},
      {"one two one", "one", "1", kReverse, TString::kDefaultStart, "one two 1"},
      {"one two one", "one", "1", kReverse | kAll, TString::kDefaultStart, "1 two 1"},
      {"one two one", "one", "1", kAll, 1, "one two 1"},
      {"aaa", "a", "aa", kAll, TString::kDefaultStart, "aaaaaa"},  // never searches its own output
      {"aXbxc", "x", "-", kAll | kIgnoreCase, TString::kDefaultStart, "a-b-c"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", kAll, TString::kDefaultStart, "ete"},
      {"abab", "ab", "", kAll, TString::kDefaultStart, ""},
      {"abc", "", "X", kAll, TString::kDefaultStart, "abc"},  // an empty pattern does nothing
      {"abc", "", "", kAll, TString::kDefaultStart, "abc"},
      {"abc", "", "X", kNoFlags, TString::kDefaultStart, "abc"},
      {"", "a", "b", kAll, TString::kDefaultStart, ""},
  };
  for (const auto& c : cases) {
    TString s(c.text);
    // The start is a character index: with kAll and start 1 the first "one" is already passed, so
    // the one at 8 alone changes. kReverse by itself replaces the last match; together with kAll
    // it reaches both.
    s.Replace(c.pattern, c.replacement, c.flags, c.start);
    EXPECT_STREQ(s.CStr(), c.expected) << c.text << " / " << c.pattern << " / " << c.flags;
    EXPECT_EQ(s.Length(), TString(c.expected).Length());
  }
}

TEST(StringEdit, CaseBlindReplaceRemovesTheMatchedBytes) {
  // An overlong 'A' (two bytes) matches "a" without case; the two bytes go.
  TString s("x\xC1\x81y");
  // Removing as many bytes as the pattern has, one, would leave the stray byte \x81 behind the
  // '-'.
  s.Replace("a", "-", kIgnoreCase);
  EXPECT_STREQ(s.CStr(), "x-y");
}

TEST(StringEdit, ToLowerFoldsAsciiOnly) {
  TString s("AbC \xC3\x89Z");
  s.ToLower();
  // 'É' keeps its two bytes, while the 'Z' right after it is still folded.
  EXPECT_STREQ(s.CStr(), "abc \xC3\x89z");
  EXPECT_EQ(s.Length(), 6);
}

TEST(StringEdit, ReserveKeepsTheText) {
  TString s("abc");
  const TString copy = s;
  s.Reserve(100);
  EXPECT_STREQ(s.CStr(), "abc");
  // The copy still holds the old buffer, so s must have moved to one of its own before anything is
  // appended to it.
  EXPECT_NE(s.CStr(), copy.CStr());
  s += "def";
  EXPECT_STREQ(copy.CStr(), "abc");
  TString empty;
  empty.Reserve(8);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace TS50
