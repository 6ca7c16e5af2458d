// The command line as start-up reads it: "options=" pairs, the "--cheat" code, a switch's value, the
// joined program arguments, and the names of SDK key codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app/key_names.h"
#include "core/base/settings.h"
#include "launch/command_line.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// The pairs of "options=" as "a=1;b=2;", then the items skipped as " skipped [x][]".
std::string Options(const char* commandLine) {
  // Kept apart from the pairs, so the text always lists pairs first and skipped items last,
  // whatever their order on the command line: "options=novalue&headlessquitafterms=1500" reads
  // "headlessquitafterms=1500; skipped [novalue]".
  std::vector<TString> skipped;
  std::string text;
  // Pairs come out in command line order and a repeated key is not folded: a case below expects
  // "a=1;b=2;a=3;", so which value wins is left to whoever applies the pairs.
  for (const auto& [key, value] : OptionPairs(commandLine, &skipped)) {
    text += std::string(key.CStr()) + "=" + value.CStr() + ";";
  }
  // The leading space stays even when no pair came before it, so a lone skipped item reads "
  // skipped [a]". With nothing skipped the text is the pairs alone.
  if (!skipped.empty()) text += " skipped ";
  // The brackets make an empty item visible: "options=&a=1" gives "a=1; skipped []".
  for (const TString& item : skipped) text += std::string("[") + item.CStr() + "]";
  return text;
}

// The text is copied into the std::string before the temporary TString ends. A missing switch and
// one without a value both come out as "", so the cases cannot tell them apart.
std::string Cheat(const char* commandLine) { return CheatCode(commandLine).CStr(); }

// The switch is named with its '=', so the value starts right after it, and a later '=' belongs to
// the value.
std::string Url(const char* commandLine) { return SwitchValue(commandLine, "-url=").CStr(); }

// Named keys have negative codes, F1 to F12 running from -100 to -89, besides a few control
// characters such as 13 for Enter. Other codes from zero up come back as UTF-8, so 0x20AC gives
// three bytes.
std::string Key(int code) { return KeyCodeToName(code).CStr(); }

// Takes a vector by value so that a case can pass a braced list, or {} for no arguments.
std::string Joined(std::vector<TString> arguments) { return JoinCommandLine(arguments).CStr(); }

// One row of the table: the call is stored rather than made, so it runs inside the loop, next to
// its label.
struct TCase {
  const char* what;
  std::function<std::string()> result;
  // Compared as a whole, so a pair or skipped item that is extra, missing or out of order fails
  // the row.
  std::string expected;
};

TEST(CommandLineTest, ReadsSwitchesOptionsAndKeyNames) {
  // Rows share no state, so their order is free. What decides whether a word continues a value is
  // its first item, not whether it holds '=': in "options=title=a b&c=3" the word "b&c=3" starts
  // with "b", which is no pair, so "b" joins the title and "c=3" stands alone.
  const TCase cases[] = {
      {"pairs run on across '&' and into later words", [] { return Options("game options=a=1&b=2 c=3"); },
       "a=1;b=2;c=3;"},
      {"a value ends at a space before an '&'", [] { return Options("options=a=1 b=2&c=3"); }, "a=1;b=2;c=3;"},
      {"a leading space ends the pairs", [] { return Options("options= a=1"); }, ""},
      {"an item without '=' is skipped", [] { return Options("options=a"); }, " skipped [a]"},
      {"two spaces end the pairs", [] { return Options("options=a=1  b=2"); }, "a=1;"},
      {"an empty value is kept", [] { return Options("options=a=&b=2"); }, "a=;b=2;"},
      {"no options switch", [] { return Options("game --multiple"); }, ""},
      {"a second options= word the pairs run into", [] { return Options("options=a=1 options=b=2&c=3"); },
       "a=1;b=2;c=3;"},
      {"a second options= word after another switch",
       [] { return Options("options=a=1 --multiple options=b=2 options=a=3"); }, "a=1;b=2;a=3;"},
      {"a key never spans words", [] { return Options("options=a b=2"); }, "b=2; skipped [a]"},
      {"an empty options= word", [] { return Options("options= options=b=2"); }, "b=2;"},
      // An item of an options= word that is no pair is skipped, and the rest of the word applies.
      {"an item without '=' before others", [] { return Options("options=novalue&headlessquitafterms=1500"); },
       "headlessquitafterms=1500; skipped [novalue]"},
      {"an empty first item", [] { return Options("options=&a=1"); }, "a=1; skipped []"},
      {"an empty item between two", [] { return Options("options=a=1&&b=2"); }, "a=1;b=2; skipped []"},
      {"an item without a key", [] { return Options("options==5&b=2"); }, "b=2; skipped [=5]"},
      {"an empty item of a later options= word", [] { return Options("options=a=1 options=&b=2"); },
       "a=1;b=2; skipped []"},
      {"an item without '=' inside a word run on into", [] { return Options("options=a=1 c=3&bad&d=4"); },
       "a=1;c=3;d=4; skipped [bad]"},
      {"a trailing '&' is no item", [] { return Options("options=a=1&"); }, "a=1;"},
      // A word the pairs run on into that starts with no pair is another switch: it ends them, unsaid.
      {"a switch after the pairs ends them", [] { return Options("options=a=1 --multiple b=2"); }, "a=1;"},
      {"a switch with a value after the pairs ends them", [] { return Options("options=a=1 -url=x b=2"); },
       "a=1;"},
      // A value of several words (the shell splits "gamename=With Space" in two) is taken whole: a word that
      // is no switch and starts with no pair goes on with the item before it.
      {"a value of two words", [] { return Options("options=gamename=With Space"); }, "gamename=With Space;"},
      {"a value of three words before a switch",
       [] { return Options("options=gamename=The Long Game --multiple"); }, "gamename=The Long Game;"},
      {"a value of two words before an '&'", [] { return Options("options=gamename=With Space&b=2"); },
       "gamename=With Space;b=2;"},
      {"a value of two words before a pair", [] { return Options("options=gamename=With Space b=2"); },
       "gamename=With Space;b=2;"},
      {"a value of two words before an options= word",
       [] { return Options("options=gamename=With Space options=b=2"); }, "gamename=With Space;b=2;"},
      {"a value's word that holds '=' after its first item",
       [] { return Options("options=title=a b&c=3"); }, "title=a b;c=3;"},
      {"two spaces end a value of words", [] { return Options("options=gamename=With  Space"); },
       "gamename=With;"},
      {"an item without '=' of two words is skipped whole", [] { return Options("options=no value&b=2"); },
       "b=2; skipped [no value]"},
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
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the label tells
  // which one failed.
  for (const TCase& test : cases) EXPECT_EQ(test.result(), test.expected) << test.what;
}

// The command line's items that are no pairs are said, each by name, and the pairs around them apply.
TEST(CommandLineTest, SkippedOptionItemsAreSaidAndTheRestApplies) {
  // Settings outlive a single test, so values left by an earlier one could otherwise satisfy the
  // checks below.
  ResetSettings();
  // Has to exist before the settings are applied, as the skipped items are logged during that
  // call.
  TLogCapture log;
  // The first word splits at '&' into "novalue", a pair, an empty item and "a=1"; the second
  // options= word gives "=5" and "b=2". That makes three pairs and three skipped items.
  ApplyCommandLineSettings(ParseCommandLine("options=novalue&headlessquitafterms=1500&&a=1 options==5&b=2"));
  EXPECT_EQ(GetSetting("headlessquitafterms", ""), "1500");
  EXPECT_EQ(GetSetting("a", ""), "1");
  EXPECT_EQ(GetSetting("b", ""), "2");
  // Asks whether the key exists at all, since GetSetting with an empty default would give the same
  // answer for a key stored with an empty value.
  EXPECT_FALSE(LookupSetting("novalue", nullptr));
  // Covers both the empty item and "=5", either of which could have ended up under an empty key.
  EXPECT_FALSE(LookupSetting("", nullptr));
  // The whole list is compared, so the messages must follow command line order and no other line
  // may be captured.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "The options= item \"novalue\" is no key=value pair: it is skipped",
                             "The options= item \"\" is no key=value pair: it is skipped",
                             "The options= item \"=5\" is no key=value pair: it is skipped",
                         }));
  // The checks above do not stop the test when they fail, so this is reached either way and later
  // tests start without these settings.
  ResetSettings();
}

}  // namespace
}  // namespace TS50
