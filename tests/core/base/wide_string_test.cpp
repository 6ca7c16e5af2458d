/*
 * Checks text conversion between UTF-8 and UTF-16, and path resolution that works on the text of a
 * path. Tables pair literal inputs with expected outputs, and SCOPED_TRACE names the failing
 * entry. Well-formed text goes through TWideString and back through WideToUtf8, while ill-formed
 * text is checked in one direction per test. The relative paths are expected to start at the
 * working directory of the process.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "core/base/wide_string.h"

namespace TS50 {
namespace {

TEST(WideString, ConvertsWellFormedTextBothWays) {
  const std::pair<const char*, std::u16string> kCases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},    // the last code point
  };
  for (const auto& [utf8, utf16] : kCases) {
    SCOPED_TRACE(utf8);
    const TWideString wide{TString(utf8)};
    EXPECT_EQ(std::u16string(wide.CStr()), utf16);
    // Length counts UTF-16 code units, not characters: the surrogate pair followed by "!" has
    // length 3.
    EXPECT_EQ(wide.Length(), int(utf16.size()));
    EXPECT_STREQ(WideToUtf8(utf16.c_str()).CStr(), utf8);
  }
}

TEST(WideString, IllFormedUtf8BecomesReplacementCharacters) {
  // The number of U+FFFD follows the maximal subparts: E2 82 could begin a valid sequence and
  // becomes one, while C0 can begin none, so C0 AF becomes two.
  const std::pair<const char*, std::u16string> kCases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                      // cut short at the end
      {"\xF0\x9F\x98", u"\uFFFD"},              // one maximal subpart
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82x", u"\uFFFDx"},
  };
  for (const auto& [utf8, utf16] : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(utf8)));
    EXPECT_EQ(std::u16string(TWideString(TString(utf8)).CStr()), utf16);
  }
}

TEST(WideString, UnpairedSurrogatesBecomeReplacementCharacters) {
  const char16_t loneHigh[] = {0xD800, u'x', 0};
  const char16_t loneLow[] = {u'x', 0xDC00, 0};
  // A low surrogate before a high one forms no pair, so two replacement characters come out.
  const char16_t reversed[] = {0xDC00, 0xD800, 0};
  EXPECT_STREQ(WideToUtf8(loneHigh).CStr(), "\xEF\xBF\xBDx");
  EXPECT_STREQ(WideToUtf8(loneLow).CStr(), "x\xEF\xBF\xBD");
  EXPECT_STREQ(WideToUtf8(reversed).CStr(), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_STREQ(WideToUtf8(nullptr).CStr(), "");
}

TEST(FullPath, ResolvesLexically) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string here = cwd;
  const std::pair<const char*, std::string> kCases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b//c/", "/a/b/c/"},
      {"\\a\\b", "/a/b"},
      {"/../..", "/"},
      {"/", "/"},
      {"rel/x", here + "/rel/x"},
      {"./rel/../y/", here + "/y/"},
      {"", ""},
  };
  for (const auto& [path, full] : kCases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::string(GetFullPath(path).CStr()), full);
    EXPECT_EQ(std::string(GetFullPath(TString(path)).CStr()), full);
    EXPECT_EQ(std::string(GetFullPath(TWideString(TString(path)).CStr()).CStr()), full);
  }
  // The cast picks the narrow overload; a bare nullptr would fit the char16_t one as well.
  EXPECT_STREQ(GetFullPath(static_cast<const char*>(nullptr)).CStr(), "");
}

TEST(FullPath, AllowsLongPathsUpToTheSystemLimit) {
  // Well past the old 260-character cap, but within the system's limit.
  const std::string longPath = "/" + std::string(300, 'x') + "/" + std::string(200, 'y');
  EXPECT_EQ(std::string(GetFullPath(longPath.c_str()).CStr()), longPath);
  const std::string tooLong = "/" + std::string(PATH_MAX, 'z');
  EXPECT_STREQ(GetFullPath(tooLong.c_str()).CStr(), "");
  // The slash and PATH_MAX - 2 letters make PATH_MAX - 1 characters, which leaves room for the
  // terminating NUL.
  const std::string justFits = "/" + std::string(PATH_MAX - 2, 'z');
  EXPECT_EQ(std::string(GetFullPath(justFits.c_str()).CStr()), justFits);
}

}  // namespace
}  // namespace TS50
