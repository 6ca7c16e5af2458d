#include "core/base/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace TS50 {
namespace {

TEST(PrintableText, EscapesWhatWouldBreakALogLineAndKeepsWholeUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"images/ui/x.png", "images/ui/x.png"},
      {"a\nb\rc\x7F", "a\\x0Ab\\x0Dc\\x7F"},
      {"\x1B[2Jcleared", "\\x1B[2Jcleared"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB2", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB2"},
      // The C1 controls (U+0080 to U+009F) act on a terminal as the C0 ones do; U+00A0 on is text.
      {"a\xC2\x85" "b\xC2\x9B" "2J\xC2\xA0" "c", "a\\xC2\\x85b\\xC2\\x9B2J\xC2\xA0" "c"},
      // A stray continuation byte, an overlong lead, a lead past U+10FFFF, a sequence cut by the end.
      {"\x80x\xC0\xAFy\xF5\x80\x80\x80z\xE2\x82", "\\x80x\\xC0\\xAFy\\xF5\\x80\\x80\\x80z\\xE2\\x82"},
  };
  for (const auto& [text, printable] : cases) {
    EXPECT_EQ(printable, std::string(PrintableText(TString::FromBytes(text.data(), int(text.size()))).CStr()))
        << text;
  }
}

}  // namespace
}  // namespace TS50
