// The command line as start-up reads it: "options=" pairs, the "--cheat" code, a switch's value, the
// joined program arguments, and the names of SDK key codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/app/key_names.h"
#include "launch/command_line.h"

namespace TS50 {
namespace {

// The pairs of "options=" as "a=1;b=2;".
std::string Options(const char* commandLine) {
  std::string text;
  for (const auto& [key, value] : OptionPairs(commandLine)) text += std::string(key.CStr()) + "=" + value.CStr() + ";";
  return text;
}

std::string Cheat(const char* commandLine) { return CheatCode(commandLine).CStr(); }

std::string Url(const char* commandLine) { return SwitchValue(commandLine, "-url=").CStr(); }

std::string Key(int code) { return KeyCodeToName(code).CStr(); }

std::string Joined(std::vector<TString> arguments) { return JoinCommandLine(arguments).CStr(); }

struct TCase {
  const char* what;
  std::function<std::string()> result;
  std::string expected;
};

TEST(CommandLineTest, ReadsSwitchesOptionsAndKeyNames) {
  const TCase cases[] = {
      {"pairs run on across '&' and into later words", [] { return Options("game options=a=1&b=2 c=3"); },
       "a=1;b=2;c=3;"},
      {"a value ends at a space before an '&'", [] { return Options("options=a=1 b=2&c=3"); }, "a=1;b=2;c=3;"},
      {"a leading space ends the pairs", [] { return Options("options= a=1"); }, ""},
      {"a word without '=' ends the pairs", [] { return Options("options=a"); }, ""},
      {"two spaces end the pairs", [] { return Options("options=a=1  b=2"); }, "a=1;"},
      {"an empty value is kept", [] { return Options("options=a=&b=2"); }, "a=;b=2;"},
      {"no options switch", [] { return Options("game --multiple"); }, ""},
      {"a second options= word the pairs run into", [] { return Options("options=a=1 options=b=2&c=3"); },
       "a=1;b=2;c=3;"},
      {"a second options= word after another switch",
       [] { return Options("options=a=1 --multiple options=b=2 options=a=3"); }, "a=1;b=2;a=3;"},
      {"a key never spans words", [] { return Options("options=a b=2"); }, ""},
      {"a pair without '=' ends the pairs", [] { return Options("options=a&b=2"); }, ""},
      {"an empty options= word", [] { return Options("options= options=b=2"); }, "b=2;"},
      {"--cheat=X", [] { return Cheat("game --cheat=ABC def"); }, "ABC"},
      {"--cheat X", [] { return Cheat("--cheat XYZ --multiple"); }, "XYZ"},
      {"--cheat at the very end", [] { return Cheat("game --cheat"); }, ""},
      {"--cheat= at the very end", [] { return Cheat("game --cheat="); }, ""},
      {"no --cheat", [] { return Cheat("game --cheap=1"); }, ""},
      {"a value runs to the first space", [] { return Url("game -url=http://a.example/x?y=1 --multiple"); },
       "http://a.example/x?y=1"},
      {"an absent switch has no value", [] { return Url("game"); }, ""},
      {"arguments joined by single spaces", [] { return Joined({"--multiple", "options=a=1"}); },
       "--multiple options=a=1"},
      {"only -wd= is quoted", [] { return Joined({"-wd=/tmp/my games", "-url=x"}); }, "-wd=\"/tmp/my games\" -url=x"},
      {"no arguments", [] { return Joined({}); }, ""},
      {"F1", [] { return Key(-100); }, "F1"},
      {"F6", [] { return Key(-95); }, "F6"},
      {"F12", [] { return Key(-89); }, "F12"},
      {"Enter", [] { return Key(13); }, "Enter"},
      {"Escape", [] { return Key(27); }, "Escape"},
      {"Backspace", [] { return Key(8); }, "Backspace"},
      {"Up", [] { return Key(-128); }, "Up"},
      {"AltKey", [] { return Key(-119); }, "AltKey"},
      {"Delete", [] { return Key(-1); }, "Delete"},
      {"a printable key is its character", [] { return Key(65); }, "A"},
      {"a code point beyond ASCII", [] { return Key(0x20AC); }, "\xE2\x82\xAC"},
      {"a negative code without a name gives nothing", [] { return Key(-50); }, ""},
  };
  for (const TCase& test : cases) EXPECT_EQ(test.result(), test.expected) << test.what;
}

}  // namespace
}  // namespace TS50
