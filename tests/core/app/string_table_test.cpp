/*
 * Checks a table of label and text pairs read from spreadsheet XML, plain or packed in a ZXML
 * container, and the text that lookups make from it. Tests write files into a sandbox, rebuild the
 * asset index over them and load the table by file name, so a change on disk counts only after the
 * index is rebuilt. They then look up raw rows with Find, or finished texts with GetString, which
 * puts in arguments and other labels. Problems in a file or a lookup are checked through the
 * captured log, since many of them do not make the load fail.
 */
#include "core/app/string_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "core/base/vectorlist.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"
#include "tests/support/string_table_writer.h"

namespace TS50 {
namespace {

class StringTableTest : public ::testing::Test {
 protected:
  // Settings and the test mode flag outlive a single table, so they are reset both before and
  // after a test; otherwise a mask switched on in one test could show up in the next.
  void SetUp() override {
    ResetSettings();
    TStringTable::ResetTestMode();
  }
  void TearDown() override {
    ResetSettings();
    TStringTable::ResetTestMode();
  }

  // Writes the files below the sandbox root and builds the index over them.
  void Install(const std::map<std::string, std::string>& files) {
    // A failed ASSERT leaves only this helper and not the test that called it, so the test would
    // go on with the files it had before.
    ASSERT_TRUE(WriteFileTree(sandbox_.Path(), files));
    ClearAssetIndex();
    InitFileSystem();
  }

  // A table holding exactly these label/text rows (from one plain file).
  void LoadRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    Install({{"assets/strings.xml", StringTableXml(rows)}});
    // Reload drops the rows held so far, which lets a test call this helper again with a different
    // set.
    ASSERT_TRUE(table_.Reload("strings.xml"));
  }

  std::string Text(const char* label) const {
    // Find gives null for an absent label, and the marker keeps that case apart from a label whose
    // text is empty.
    const TString* text = table_.Find(label);
    return text != nullptr ? text->CStr() : "<none>";
  }

  TLogCapture log_;
  TFileSystemSandbox sandbox_;
  TStringTable table_;
};

TEST_F(StringTableTest, ResolvesEscapesAsTheLookupTableSays) {
  // The rows refer to each other: HELLO pulls in NAME, whose own "%1%" must then stay as it is.
  LoadRows({{"SCORE", "Score: %1%"},
            {"SURE", "100%% sure"},
            {"HUNDRED", "100%"},
            {"OFF", "50% off"},
            {"HELLO", "Hello %NAME%"},
            {"NAME", "Ann %1%"},
            {"WINS", "%1% wins"},
            {"ZERO", "%0%"},
            {"HUGE", "%99999999999%"},
            {"OPEN", "Got %1"},
            {"SIZE", "Gr&#246;&#xDF;e %1%"}});
  struct Case {
    const char* label;
    std::vector<TString> args;
    const char* expected;
  };
  // When an argument or a label can't be resolved, "#####" replaces the whole text and not just
  // the escape. Arguments are numbered from 1, so "%0%" fails, as does a number far beyond the
  // count. An argument that begins with a percent sign is itself resolved: "%NAME%" gives the text
  // of NAME, "%%" gives a single "%", and "%x" fails because it is not closed.
  const Case kCases[] = {
      {"SCORE", {"42"}, "Score: 42"},
      {"SCORE", {}, "#####"},
      {"SURE", {}, "100% sure"},
      {"HUNDRED", {}, "100%"},
      {"OFF", {}, "#####"},  // " off" is taken as a label, and there is none
      {"HELLO", {}, "Hello Ann %1%"},  // a referenced label is not resolved again
      {"WINS", {"%NAME%"}, "Ann %1% wins"},
      {"WINS", {"%%"}, "% wins"},
      {"WINS", {"%x"}, "#####"},
      {"WINS", {"%NAME"}, "#####"},
      {"WINS", {"%MISSING%"}, "#####"},
      {"WINS", {"50%"}, "50% wins"},  // only a leading "%" makes an argument a label reference
      {"ZERO", {"a"}, "#####"},
      {"HUGE", {"a"}, "#####"},
      // An unclosed escape uses up the rest of the text once; it is not copied again after it.
      {"OPEN", {"42"}, "Got 42"},
      {"SIZE", {"\xC3\xBC"}, "Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC"},
      {"ABSENT", {"a"}, "#####"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(table_.GetString(c.label, unsigned(c.args.size()), c.args.data()).CStr(), c.expected)
        << c.label << " with " << c.args.size() << " arguments";
  }
  // Five empty texts are five valid arguments.
  EXPECT_STREQ(table_.GetString5("SCORE", "", "", "", "", "").CStr(), "Score: ");

  // An unmatched percent sign is logged even where the lookup succeeds, as it does for "100%". The
  // failed one in OFF is logged a second time as missing, under the label that was asked for and
  // not under " off".
  EXPECT_TRUE(log_.Mentions("Non-matched percent (%) escape found in string 100%, 'HUNDRED'"));
  EXPECT_TRUE(log_.Mentions("Non-matched percent (%) escape found in string 50% off, 'OFF'"));
  EXPECT_TRUE(log_.Mentions("Missing string for label 'OFF'"));
  EXPECT_TRUE(log_.Mentions("Missing string for label 'ABSENT'"));
  EXPECT_FALSE(log_.Mentions("Missing string for label 'SURE'"));
}

TEST_F(StringTableTest, TestModeMasksEverythingButSpacesAndIsReadOnce) {
  LoadRows({{"HI", "Hi there"}, {"GREET", "Gr\xC3\xBC\xC3\x9F" "e %1%"}});
  SetSetting("stringtest", "1");
  EXPECT_STREQ(table_.GetString("HI", 0, nullptr).CStr(), "xx xxxxx");
  // The argument is put in before the masking, so its letters are hidden too and only its space
  // remains. The five characters of the greeting take seven bytes, yet give five marks.
  const TString name[] = {"Ann Lee"};
  EXPECT_STREQ(table_.GetString("GREET", 1, name).CStr(), "xxxxx xxx xxx");  // one x per character
  // The marker for a failed lookup is not masked, so a missing label still stands out in test
  // mode.
  EXPECT_STREQ(table_.GetString("MISSING", 0, nullptr).CStr(), "#####");
  SetSetting("stringtest", "0");
  EXPECT_STREQ(table_.GetString("HI", 0, nullptr).CStr(), "xx xxxxx");  // kept for the process

  TStringTable::ResetTestMode();
  EXPECT_STREQ(table_.GetString("HI", 0, nullptr).CStr(), "Hi there");
}

TEST_F(StringTableTest, FailedLookupDoesNotFixTheTestModeFlag) {
  LoadRows({{"HI", "Hi there"}});
  // If this failed lookup read the setting, the flag would be stored as off and the change below
  // would come too late.
  EXPECT_STREQ(table_.GetString("MISSING", 0, nullptr).CStr(), "#####");
  SetSetting("stringtest", "1");  // read at the first successful lookup, not before
  EXPECT_STREQ(table_.GetString("HI", 0, nullptr).CStr(), "xx xxxxx");
}

TEST_F(StringTableTest, ReadsRowsAndSkipsMalformedOnes) {
  // The broken rows stand between good ones, so that a mistake in one shows up as damage to its
  // neighbour. Among the number references, those without digits, with a stray letter or with a
  // capital X stay as written, while zero, a surrogate and an overflowing number vanish.
  const std::string rows =
      StringTableRow({"PLAIN", "text"}) + StringTableRow({"ONLY_LABEL"}) + StringTableRow({}) +
      StringTableRow({"Case", "upper"}) + StringTableRow({"case", "lower"}) +
      StringTableRow({"ENTITIES", "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#65;&#x263A; &#x41;"}) +
      StringTableRow({"UNKNOWN", "&nbsp; &#; &#12a; &#X41; &#0;x &#xD800;y &#99999999999999999999;z & done"}) +
      StringTableRow({"THIRD", "second", "third cell is ignored"}) +
      "  <Row><Cell><Data ss:Type=\"String\"\n" +  // no '>' before the next row
      StringTableRow({"LAST", "kept"});
  // The last row's cell has no '<' after its text.
  Install({{"assets/strings.xml", StringTableSheet(rows) + "<Row><Cell><Data>CUT"}});
  ASSERT_TRUE(table_.Reload("strings.xml"));

  EXPECT_EQ(Text("PLAIN"), "text");
  // A row with only a label still counts and gives an empty text, unlike a row without cells.
  EXPECT_EQ(Text("ONLY_LABEL"), "");
  EXPECT_EQ(Text("Case"), "upper");
  EXPECT_EQ(Text("case"), "lower");
  EXPECT_EQ(Text("ENTITIES"), "a & b <c> \"d\" 'e' A\xE2\x98\xBA A");
  // Unknown references stay as written; references to no character add nothing.
  EXPECT_EQ(Text("UNKNOWN"), "&nbsp; &#; &#12a; &#X41; x y z & done");
  EXPECT_EQ(Text("THIRD"), "second");
  EXPECT_EQ(Text("LAST"), "kept");
  // The eight are the labels looked up above; the empty row, the one without a closing bracket and
  // the cut one at the end add nothing.
  EXPECT_EQ(table_.Size(), 8);
}

// A file that is not well-formed XML is named in the log with what is wrong and where, and gives the
// rows it holds.
TEST_F(StringTableTest, MalformedFilesAreLoggedAndReadAsFarAsTheyGo) {
  const std::string first = StringTableRow({"A", "one"});
  const std::string last = StringTableRow({"C", "three"});
  struct Case {
    const char* what;
    std::string text;
    const char* problem;  // in the second row, which starts at line 8
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"cut mid-row", StringTableSheet("").substr(0, 70) + first + "  <Row>\n   <Cell><Data>B</Data></Cell><Cell><Da",
       "(line 9)", {"A", "B"}},
      {"a mismatched tag", StringTableSheet(first + "  <Row>\n   <Cell><Data>B</Data></Cel></Row>\n" + last),
       "Error reading end tag. (line 9)", {"A", "B", "C"}},
      {"a broken quote",
       StringTableSheet(first + "  <Row>\n   <Cell ss:StyleID=\"s1><Data>B</Data></Cell></Row>\n" + last),
       "Error reading Attributes. (line 10)", {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case lets the check below demand exactly one message per file.
    TLogCapture log;
    Install({{"assets/strings.xml", c.text}});
    ASSERT_TRUE(table_.Reload("strings.xml"));
    std::vector<std::string> labels;
    for (const char* label : {"A", "B", "C"}) {
      if (table_.Find(label) != nullptr) labels.push_back(label);
    }
    EXPECT_EQ(labels, c.labels);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 1u) << log.Contents();
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix of the message.
    EXPECT_EQ(lines[0].rfind("String table strings.xml is not well-formed XML: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; its rows are read as far as they go"), std::string::npos) << lines[0];
  }
  // A well-formed file says nothing.
  TLogCapture log;
  LoadRows({{"A", "one"}});
  EXPECT_TRUE(log.Texts().empty()) << log.Contents();
}

TEST_F(StringTableTest, LaterFilesReplaceRowsAndReloadEmpties) {
  // B is in both files and must end up with the text of the one loaded later, while A, which the
  // second file lacks, must survive.
  Install({{"assets/strings.xml", StringTableXml({{"A", "one"}, {"B", "two"}})},
           {"assets/more.xml", StringTableContainer(StringTableXml({{"B", "packed"}, {"C", "three"}}))}});
  ASSERT_TRUE(table_.Reload("strings.xml"));
  ASSERT_TRUE(table_.Load("more.xml"));
  EXPECT_EQ(Text("A"), "one");
  EXPECT_EQ(Text("B"), "packed");
  EXPECT_EQ(Text("C"), "three");

  // A failed Load leaves the rows alone, whereas a failed Reload has already emptied the table, so
  // its caller is left with no texts at all.
  EXPECT_FALSE(table_.Load("absent.xml"));
  EXPECT_EQ(table_.Size(), 3);
  EXPECT_FALSE(table_.Reload("absent.xml"));
  EXPECT_EQ(table_.Size(), 0);
}

TEST_F(StringTableTest, BadContainersAddNoRowsAndAreLogged) {
  const std::string xml = StringTableSheet(StringTableRow({"A", "one"}));
  const std::string packed = DeflateBytes(xml);
  const uint32_t packedSize = uint32_t(packed.size());
  const uint32_t xmlSize = uint32_t(xml.size());
  std::string garbage = packed;
  // One byte inside the stream is changed while both sizes stay right, so the fault can only come
  // to light on inflating.
  garbage[3] = char(garbage[3] ^ 0x5A);
  struct Case {
    const char* what;
    std::string file;
    const char* reason;  // null: a valid container that holds no rows
  };
  // The unpacked size in the header is an upper bound for the text: one byte too few fails, while
  // the check after the loop allows 100 too many. A packed size is measured against the file, so
  // even one byte past the end is refused.
  const Case kCases[] = {
      {"packed size past the end", StringTableContainer(packed, packedSize + 1, xmlSize), "beyond the end of the file"},
      {"huge packed size", StringTableContainer(packed, 0xFFFFFFF0u, xmlSize), "beyond the end of the file"},
      {"unpacked size too small", StringTableContainer(packed, packedSize, xmlSize - 1), "does not inflate"},
      {"unpacked size zero", StringTableContainer(packed, packedSize, 0), "does not inflate"},
      {"unpacked size insane", StringTableContainer(packed, packedSize, 0xFFFFFFFFu), "unpacked size too large"},
      {"stream cut short", StringTableContainer(packed.substr(0, 10), 10, xmlSize), "does not inflate"},
      {"stream corrupted", StringTableContainer(garbage, packedSize, xmlSize), "does not inflate"},
      {"header cut short", "ZXML\x05", "header cut short"},
      {"empty text", StringTableContainer(DeflateBytes(""), uint32_t(DeflateBytes("").size()), 0), nullptr},
  };
  for (const Case& c : kCases) {
    TLogCapture log;
    Install({{"assets/strings.xml", c.file}});
    // The result is true even for a bad container, because the file was found; the log and the
    // empty table are what tell the two apart.
    EXPECT_TRUE(table_.Reload("strings.xml")) << c.what;
    EXPECT_EQ(table_.Size(), 0) << c.what;
    if (c.reason != nullptr) {
      EXPECT_TRUE(log.Mentions("String table strings.xml: bad ZXML container")) << c.what;
      EXPECT_TRUE(log.Mentions(c.reason)) << c.what;
    } else {
      EXPECT_TRUE(log.Texts().empty()) << c.what;
    }
  }
  // A larger unpacked size than needed and bytes after the stream are harmless.
  Install({{"assets/strings.xml", StringTableContainer(packed + "tail", packedSize, xmlSize + 100)}});
  ASSERT_TRUE(table_.Reload("strings.xml"));
  EXPECT_EQ(Text("A"), "one");
}

TEST_F(StringTableTest, StartupSetMergesDataFolderTablesInOrder) {
  // Label C is in all three folders and ends as "common", which gives the order: assets, then
  // user, then common. The files that try to replace A must be passed over, since they have
  // another name, another extension or lie in a subfolder.
  Install({{"assets/strings.xml", StringTableXml({{"A", "main"}, {"B", "main"}, {"C", "main"}})},
           {"user/strings_fr.xml", StringTableContainer(StringTableXml({{"B", "user"}, {"C", "user"}}))},
           {"user/other.xml", StringTableSheet(StringTableRow({"A", "not a string table"}))},
           {"user/strings.txt", StringTableSheet(StringTableRow({"A", "not xml"}))},
           {"user/sub/strings.xml", StringTableSheet(StringTableRow({"A", "too deep"}))},
           {"common/stringsextra.xml", StringTableSheet(StringTableRow({"C", "common"}))}});
  EXPECT_TRUE(table_.LoadStartupTables());
  EXPECT_EQ(Text("A"), "main");
  EXPECT_EQ(Text("B"), "user");
  EXPECT_EQ(Text("C"), "common");

  // The index still lists the file after it is deleted, so it is built anew before the next load.
  // The result is then false, but the tables of the other folders are read all the same, and A has
  // gone with the old rows.
  ASSERT_EQ(unlink(sandbox_.AssetsPath("strings.xml").c_str()), 0);
  ClearAssetIndex();
  InitFileSystem();
  EXPECT_FALSE(table_.LoadStartupTables());
  EXPECT_EQ(Text("A"), "<none>");
  EXPECT_EQ(Text("C"), "common");
}

TEST_F(StringTableTest, CollectsFlashVariables) {
  const auto collect = [this] {
    TQmVectorList<TString> labels;
    table_.CollectFlashVars(labels);
    std::vector<std::string> out;
    for (const TString& label : labels) out.push_back(label.CStr());
    return out;
  };
  // Only the labels with a digit straight after the lower-case "flash" are taken here. They come
  // back sorted by byte value, where '2' precedes '_', so flash12 comes before flash1_2.
  LoadRows({{"flash1_2", "x"}, {"flash12", "x"}, {"flash", "x"}, {"flashx", "x"}, {"Flash3", "x"}, {"menu", "x"}});
  EXPECT_EQ(collect(), (std::vector<std::string>{"flash12", "flash1_2"}));
  // Once labels with the prefix "FLASH_" exist, they are given instead of the lower-case ones:
  // flash1_2 is left out here though it was listed above. FLASHX lacks the underscore and does not
  // count.
  LoadRows({{"flash1_2", "x"}, {"FLASH_B", "x"}, {"FLASH_A", "x"}, {"FLASHX", "x"}});
  EXPECT_EQ(collect(), (std::vector<std::string>{"FLASH_A", "FLASH_B"}));
}

}  // namespace
}  // namespace TS50
