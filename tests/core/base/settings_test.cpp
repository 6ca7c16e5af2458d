#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/cipher.h"
#include "core/base/settings.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  static std::string Get(const char* key) { return GetSetting(key, "<absent>").CStr(); }

  static bool Apply(const std::string& xml) {
    return ApplySettingsDocument(xml.data(), int(xml.size()), "test.xml");
  }
};

TEST_F(SettingsTest, ReadsValuesWithTheirDefaults) {
  EXPECT_EQ(Get("missing"), "<absent>");
  EXPECT_FALSE(LookupSetting("missing", nullptr));
  SetSetting("empty", "");
  EXPECT_EQ(Get("empty"), "");  // a stored empty value is not the default
  TString value("untouched");
  EXPECT_TRUE(LookupSetting("empty", &value));
  EXPECT_STREQ(value.CStr(), "");
  SetSetting("Key", "one");
  SetSetting("Key", "two");
  EXPECT_EQ(Get("Key"), "two");
  EXPECT_EQ(Get("key"), "<absent>");  // keys are case-sensitive

  const std::pair<const char*, bool> kBooleans[] = {
      {"1", true}, {"2", true}, {"-1", true}, {"1e3", true}, {"7abc", false},
      {"", false}, {"0", false}, {"true", false}, {"yes", false},
  };
  for (const auto& [text, expected] : kBooleans) {
    SetSetting("flag", text);
    EXPECT_EQ(GetSettingBool("flag"), expected) << text;
  }
  EXPECT_FALSE(GetSettingBool("never set"));
}

// Values that are not numbers, and numbers beyond a setting's range, are said once per key and value and
// give the default or the nearer end of the range; beyond the int range an on/off setting is off.
TEST_F(SettingsTest, IntegerSettingsAreCheckedAndRangeChecked) {
  TLogCapture log;
  const std::string nines(10000, '9');
  const char* const kNotANumber = "is not a number";
  const char* const kOutOfRange = "is out of its range 0 to 5000";
  struct TCase {
    std::string text;
    TOutOfRange outOfRange;
    int expected;
    const char* said;  // why the value is refused; nullptr when it is not
  };
  const TCase cases[] = {
      {"250", TOutOfRange::kDefault, 250, nullptr},
      {"+250", TOutOfRange::kDefault, 250, nullptr},
      {"1e3", TOutOfRange::kDefault, 1000, nullptr},
      {"2.9", TOutOfRange::kDefault, 2, nullptr},
      {".5", TOutOfRange::kDefault, 0, nullptr},
      {"-0", TOutOfRange::kDefault, 0, nullptr},
      // Words and numbers with anything around them are refused whole: none reads as 0, nor in part.
      {"words", TOutOfRange::kDefault, 77, kNotANumber},
      {"", TOutOfRange::kDefault, 77, kNotANumber},
      {" 7", TOutOfRange::kDefault, 77, kNotANumber},
      {"7 ", TOutOfRange::kDefault, 77, kNotANumber},
      {" 1000 ms", TOutOfRange::kDefault, 77, kNotANumber},
      {"0x10", TOutOfRange::kDefault, 77, kNotANumber},
      {"nan", TOutOfRange::kDefault, 77, kNotANumber},
      {"inf", TOutOfRange::kDefault, 77, kNotANumber},
      {"-infinity", TOutOfRange::kDefault, 77, kNotANumber},
      {"1e", TOutOfRange::kDefault, 77, kNotANumber},
      {".", TOutOfRange::kDefault, 77, kNotANumber},
      {"--1", TOutOfRange::kDefault, 77, kNotANumber},
      {"abc", TOutOfRange::kSaturate, 77, kNotANumber},
      {"-1", TOutOfRange::kDefault, 77, kOutOfRange},
      {"2147483648", TOutOfRange::kDefault, 77, kOutOfRange},
      {"4294967297", TOutOfRange::kDefault, 77, kOutOfRange},
      {"99999999999999999999", TOutOfRange::kDefault, 77, kOutOfRange},
      {"1e308", TOutOfRange::kDefault, 77, kOutOfRange},
      {"1e400", TOutOfRange::kDefault, 77, kOutOfRange},
      {nines, TOutOfRange::kDefault, 77, kOutOfRange},
      {"-5", TOutOfRange::kSaturate, 0, kOutOfRange},
      {"1e300", TOutOfRange::kSaturate, 5000, kOutOfRange},
  };
  int lines = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE("\"" + c.text.substr(0, 30) + "\"");
    SetSetting("limit", c.text.c_str());
    EXPECT_EQ(GetSettingInt("limit", 77, 0, 5000, c.outOfRange), c.expected);
    GetSettingInt("limit", 77, 0, 5000, c.outOfRange);  // said once only
    if (c.said != nullptr) ++lines;
    ASSERT_EQ(int(log.Texts().size()), lines);
    if (c.said != nullptr) {
      const std::string shown = c.text.size() > 40 ? c.text.substr(0, 40) + "... (10000 characters)" : c.text;
      EXPECT_EQ(log.Texts().back(), "Setting limit=" + shown + " " + c.said + ": " + std::to_string(c.expected) +
                                        " is used");
    }
  }
  EXPECT_EQ(GetSettingInt("never set", 77, 0, 5000), 77);
  for (const char* text : {"4294967297", "99999999999999999999", "1e308", "-2147483649", "2147483648", "1e400"}) {
    SetSetting("flag", text);
    EXPECT_FALSE(GetSettingBool("flag")) << text;
  }
  EXPECT_TRUE(log.Mentions("Setting flag=4294967297 is out of its range -2147483648 to 2147483647: 0 is used"));
  EXPECT_TRUE(log.Mentions("Setting flag=1e400 is out of its range -2147483648 to 2147483647: 0 is used"));
}

TEST_F(SettingsTest, HookSeesEveryWriteAndMayWriteItself) {
  SetSetting("before", "x");  // before the hook: only stored
  std::vector<std::pair<std::string, std::string>> seen;
  SetSettingHook([&seen](const TString& key, const TString& value) {
    seen.emplace_back(key.CStr(), value.CStr());
    if (key == "getspecs") SetSetting("specs", "report");  // re-entering the store
  });
  SetSetting("a", "1");
  SetSetting("getspecs", "");
  SetSetting("computerid", "PC");  // evaluates cheat mode, which bypasses the hook
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"a", "1"}, {"getspecs", ""}, {"specs", "report"}, {"computerid", "PC"}}));
  EXPECT_EQ(Get("specs"), "report");
  EXPECT_EQ(Get("cheatmode"), "0");

  SetSettingHook(nullptr);
  SetSetting("after", "y");
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(SettingsTest, CheatModeNeedsTheCodeOfThisComputer) {
  const TString key = "cheatKeyText";
  TStringCipher cipher;
  cipher.SetKey(key);

  SetSetting("computerid", "PC-1234");
  SetSetting("cheatcode", cipher.Encrypt("PC-1234"));
  EXPECT_EQ(Get("cheatmode"), "0");  // no key yet
  SetSetting("encryptionkey", key);
  EXPECT_EQ(Get("cheatmode"), "1");
  SetSetting("computerid", "PC-9999");  // another computer
  EXPECT_EQ(Get("cheatmode"), "0");
  SetSetting("computerid", "PC-1234");
  EXPECT_EQ(Get("cheatmode"), "1");
  SetSetting("cheatcode", "garbage");
  EXPECT_EQ(Get("cheatmode"), "0");
  SetSetting("cheatcode", cipher.Encrypt("PC-1234"));
  SetSetting("encryptionkey", "");
  EXPECT_EQ(Get("cheatmode"), "0");
}

TEST_F(SettingsTest, CheatModeStaysOffWithoutAComputerId) {
  // A code that deciphers to nothing must not match a computer id not yet computed.
  TStringCipher cipher;
  cipher.SetKey("cheatKeyText");
  SetSetting("encryptionkey", "cheatKeyText");
  SetSetting("cheatcode", cipher.Encrypt(""));
  EXPECT_EQ(Get("cheatmode"), "0");
  SetSetting("computerid", "");
  EXPECT_EQ(Get("cheatmode"), "0");
}

TEST_F(SettingsTest, DocumentTakesTheRootsChildElementsOnly) {
  ASSERT_TRUE(Apply(R"(<?xml version="1.0"?>
<settings attr="ignored">
  <!-- a comment -->
  <gamename>First</gamename>
  <publisher lang="en">Acme &amp; Co</publisher>
  <empty/>
  <outer><inner>deep</inner></outer>
  <gamename>Second</gamename>
</settings>)"));
  EXPECT_EQ(Get("gamename"), "Second");  // the later duplicate wins
  EXPECT_EQ(Get("publisher"), "Acme & Co");
  EXPECT_EQ(Get("empty"), "");
  EXPECT_EQ(Get("outer"), "");
  EXPECT_EQ(Get("inner"), "<absent>");
  EXPECT_EQ(Get("attr"), "<absent>");
  EXPECT_EQ(Get("lang"), "<absent>");
  EXPECT_EQ(Get("cheatmode"), "0");
}

TEST_F(SettingsTest, MalformedDocumentsChangeNothingAndAreLogged) {
  TLogCapture log;
  for (const std::string& xml : {std::string("<settings><a>1</a>"), std::string(""), std::string("not xml"),
                                 std::string("<settings><a>1</b></settings>"), std::string("\0\0\xff", 3)}) {
    EXPECT_FALSE(Apply(xml)) << xml;
  }
  EXPECT_EQ(Get("a"), "<absent>");
  EXPECT_EQ(Get("cheatmode"), "<absent>");
  // Three documents have the same reason, logged at once: it is written once and then counted.
  const std::string notWellFormed = "Settings file test.xml is not well-formed XML: ";
  EXPECT_EQ(log.TimesLogged(notWellFormed + "Error document empty."), 3);
  const std::vector<std::string> lines = log.Texts();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind(notWellFormed, 0), 0u) << lines[0];
  EXPECT_NE(lines[3].find("Error reading end tag. (line 1)"), std::string::npos) << lines[3];
}

// No key could read the preferences written under another: an empty one is refused wherever it is given.
TEST_F(SettingsTest, AnEmptyEncryptionKeyIsRefused) {
  TLogCapture log;
  SetSetting("encryptionkey", "configured");
  ASSERT_TRUE(Apply("<settings><encryptionkey/><other>1</other></settings>"));
  EXPECT_FALSE(SetGivenSetting("encryptionkey", "", "the command line"));
  EXPECT_EQ(Get("encryptionkey"), "configured");
  EXPECT_EQ(Get("other"), "1");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "Setting encryptionkey= from test.xml is refused: the preferences cannot be kept "
                             "without a key",
                             "Setting encryptionkey= from the command line is refused: the preferences cannot be "
                             "kept without a key"}));
  EXPECT_TRUE(SetGivenSetting("encryptionkey", "another", "the command line"));
  EXPECT_EQ(Get("encryptionkey"), "another");
}

// The publisher and the game name name the data folder: a given one that would put it anywhere but its own
// folder below the data root is refused from either source, named in the log, and the name the game had
// stays.
TEST_F(SettingsTest, IdentityNamesThatWouldLeaveTheDataFolderAreRefused) {
  TLogCapture log;
  const std::pair<std::string, std::string> refused[] = {
      {"", "be empty"},
      {"..", "be \".\" or \"..\""},
      {"../../../escape", "hold \"/\""},
      {"bell\x07", "hold a control character"},
      {"next\xC2\x85line", "hold a control character"},  // U+0085, a C1 control
  };
  const std::map<std::string, std::string> shownAs = {{"bell\x07", "bell\\x07"},
                                                      {"next\xC2\x85line", "next\\xC2\\x85line"}};
  for (const char* key : {"publisher", "gamename"}) {
    for (const auto& [value, why] : refused) {
      SCOPED_TRACE(std::string(key) + "=" + value);
      SetSetting(key, "Kept");
      EXPECT_FALSE(SetGivenSetting(key, value.c_str(), "the command line"));
      EXPECT_EQ(Get(key), "Kept");
      const std::string shown = shownAs.count(value) != 0 ? shownAs.at(value) : value;
      EXPECT_EQ(log.Texts().back(), "Setting " + std::string(key) + "=" + shown +
                                        " from the command line is refused: a publisher or game name may not " +
                                        why + "; the one given elsewhere, or the program's own, is used");
    }
    EXPECT_TRUE(SetGivenSetting(key, "Quenmark Examples", "the command line"));
    EXPECT_EQ(Get(key), "Quenmark Examples");
  }
  // From settings.xml: the other elements apply.
  ResetSettings();
  ASSERT_TRUE(Apply("<settings><publisher>../../x</publisher><gamename>Lantern</gamename></settings>"));
  EXPECT_EQ(Get("publisher"), "<absent>");
  EXPECT_EQ(Get("gamename"), "Lantern");
  EXPECT_TRUE(log.Mentions("Setting publisher=../../x from test.xml is refused: a publisher or game name may not "
                           "hold \"/\""));
}

// A given key the game does not read that looks like one it reads misspelt is said with the one meant, and
// stored all the same; the maker's own keys, far from all of them, are not said.
TEST_F(SettingsTest, AMisspeltKeyIsSaidWithTheOneMeant) {
  struct TCase {
    const char* key;
    const char* meant;  // nullptr: nothing said
  } const cases[] = {
      {"gamenme", "gamename"},
      {"headlessquitaftrms", "headlessquitafterms"},
      {"pubisher", "publisher"},
      {"GameName", "gamename"},
      {"vsyncwinmod", "vsyncwinmode"},
      {"gamename", nullptr},
      {"headlessquitafterms", nullptr},
      {"quitafterms", nullptr},  // the sample game's own
      {"bestscore", nullptr},
      {"levelcount", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.key);
    TLogCapture log;
    ASSERT_TRUE(Apply(std::string("<settings><publisher>P</publisher><gamename>G</gamename><") + c.key + ">1</" +
                      c.key + "></settings>"));
    EXPECT_EQ(Get(c.key), "1");
    if (c.meant == nullptr) {
      EXPECT_TRUE(log.Texts().empty()) << log.Contents();
    } else {
      EXPECT_EQ(log.Texts(), std::vector<std::string>{"Setting " + std::string(c.key) +
                                                      " from test.xml is not one the game reads: did you mean " +
                                                      c.meant + "?"});
    }
  }
  TLogCapture log;
  EXPECT_TRUE(SetGivenSetting("headlessquitaftrms", "1500", "the command line"));
  EXPECT_TRUE(log.Mentions("Setting headlessquitaftrms from the command line is not one the game reads: did you "
                           "mean headlessquitafterms?"));
}

// A settings.xml that names half an identity shares the other half, and with it a data folder, with the
// program's own game: it is told.
TEST_F(SettingsTest, HalfAnIdentityIsTold) {
  struct TCase {
    const char* elements;
    const char* told;  // nullptr: nothing
  } const cases[] = {
      {"<gamename>Tidepool</gamename>",
       "Settings file test.xml gives <gamename> without <publisher>: the data folder takes the program's own "
       "publisher; give both"},
      {"<publisher>Lantern Works</publisher>",
       "Settings file test.xml gives <publisher> without <gamename>: the data folder takes the program's own "
       "game name; give both"},
      {"<publisher>Lantern Works</publisher><gamename>Tidepool</gamename>", nullptr},
      {"<internalname>Tidepool</internalname>", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.elements);
    ResetSettings();
    TLogCapture log;
    ASSERT_TRUE(Apply(std::string("<settings>") + c.elements + "</settings>"));
    EXPECT_EQ(log.Texts(), c.told != nullptr ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
}

TEST_F(SettingsTest, ConcurrentReadersSeeWholeValues) {
  // Writers replace values and add keys (rebalancing the map) while readers read.
  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int kRounds = 2000;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w] {
      for (int i = 0; i < kRounds; ++i) {
        SetSetting("shared", TString::Format("value-%d-%d-end", w, i));
        SetSetting(TString::Format("key-%d-%d", w, i), "x");
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&torn] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string value = GetSetting("shared", "value-start-end").CStr();
        if (value.rfind("value-", 0) != 0 || value.size() < 10 || value.substr(value.size() - 4) != "-end") torn = true;
        GetSettingBool("key-0-0");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(torn);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(Get(TString::Format("key-%d-%d", w, kRounds - 1).CStr()), "x");
}

TEST_F(SettingsTest, CheatModeFollowsTheLastOfConcurrentWrites) {
  // Two threads change the cheat inputs at once; whatever the interleaving,
  // the stored "cheatmode" must be the one the final inputs give.
  TStringCipher cipher;
  cipher.SetKey("cheatKeyText");
  const TString code = cipher.Encrypt("PC-A");
  int stale = 0;
  for (int round = 0; round < 200; ++round) {
    ResetSettings();
    SetSetting("encryptionkey", "cheatKeyText");
    std::thread ids([round] {
      for (int i = 0; i < 20; ++i) SetSetting("computerid", (i + round) % 2 ? "PC-A" : "PC-B");
    });
    for (int i = 0; i < 20; ++i) SetSetting("cheatcode", i % 2 ? code : TString("x"));
    ids.join();
    const std::string stored = Get("cheatmode");
    EvaluateCheatMode();
    if (stored != Get("cheatmode")) ++stale;
  }
  EXPECT_EQ(stale, 0);
}

TEST_F(SettingsTest, LoadRecordsTheStartupFolders) {
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(length, 0);
  const std::string exePath(exe, size_t(length));
  const std::string programDir = exePath.substr(0, exePath.rfind('/') + 1);

  LoadSettingsFile();
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  ASSERT_EQ(chdir(before), 0);

  EXPECT_EQ(Get("exepath"), exePath);
  EXPECT_EQ(Get("programdir"), programDir);
  EXPECT_EQ(Get("startupdir"), before);
  EXPECT_EQ(std::string(after) + "/", programDir);
}

}  // namespace
}  // namespace TS50
