#include "core/base/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/base/file.h"
#include "tests/support/archive_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

struct TDirectoryCase {
  const char* what;
  std::string image;
  bool isArchive;
  std::vector<std::string> names;  // the entries kept, in order
  int logLines;
};

std::string Image(const TArchiveWriter& writer) { return writer.Build(); }

TArchiveWriter Writer(std::initializer_list<std::pair<std::string, std::string>> entries) {
  TArchiveWriter writer;
  for (const auto& [name, data] : entries) writer.Add(name, data);
  return writer;
}

std::vector<TDirectoryCase> DirectoryCases() {
  std::vector<TDirectoryCase> cases;
  cases.push_back({"two entries", Image(Writer({{"a.txt", "alpha"}, {"UI/X.PNG", "x"}})), true, {"a.txt", "UI/X.PNG"}, 0});
  cases.push_back({"no entries", Image(TArchiveWriter()), true, {}, 0});
  cases.push_back({"wrong magic", "QMPX" + Image(Writer({{"a", "b"}})).substr(4), false, {}, 0});
  cases.push_back({"shorter than the magic", "QMP", false, {}, 0});
  cases.push_back({"magic without a count", "QMPK", true, {}, 1});
  {
    TArchiveWriter writer = Writer({{"a", "1"}});
    writer.OverrideEntryCount(-3);
    cases.push_back({"negative count", writer.Build(), true, {}, 1});
  }
  {
    const auto outside = [](int32_t endOffset) {
      TArchiveWriter writer;
      writer.AddRaw("negative offset", -1, 1);
      writer.AddRaw("negative length", 0, -1);
      writer.AddRaw("past the end", 0, 1000);
      writer.AddRaw("beyond 32 bits", 0x7FFFFFFF, 0x7FFFFFFF);
      writer.AddRaw("empty at the end", endOffset, 0);
      writer.Add("good", "data");
      return writer.Build();
    };
    const int32_t size = static_cast<int32_t>(outside(0).size());
    cases.push_back({"records outside the file", outside(size), true, {"empty at the end", "good"}, 4});
  }
  {
    TArchiveWriter writer = Writer({{"first", "1"}, {"second", "2"}});
    writer.OverrideEntryCount(1000000);
    cases.push_back({"count beyond the records", writer.Build(), true, {"first", "second"}, 1});
  }
  {
    // Both records point at the magic, which the cut keeps.
    TArchiveWriter writer;
    writer.AddRaw("first", 0, 4);
    writer.AddRaw("second", 0, 4);
    // Cut inside the second record: 8 header bytes, 14 of the first record, 4 of the second.
    cases.push_back({"directory cut short", writer.Build().substr(0, 8 + 14 + 4), true, {"first"}, 1});
  }
  cases.push_back({"empty name skipped", Image(Writer({{"", "x"}, {"after", "y"}})), true, {"after"}, 1});
  cases.push_back({"name cut at a NUL", Image(Writer({{std::string("ab\0cd", 5), "x"}})), true, {"ab"}, 0});
  return cases;
}

TEST(ArchiveDirectory, KeepsSoundRecordsAndRejectsTheRest) {
  for (const TDirectoryCase& c : DirectoryCases()) {
    SCOPED_TRACE(c.what);
    TLogCapture log;
    std::vector<TArchiveEntry> entries;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.image.data());
    EXPECT_EQ(c.isArchive, ReadArchiveDirectory(bytes, c.image.size(), "test.qmp", entries));
    std::vector<std::string> names;
    for (const TArchiveEntry& entry : entries) {
      names.push_back(entry.name.CStr());
      EXPECT_GE(entry.offset, 0);
      EXPECT_LE(static_cast<size_t>(entry.offset + entry.length), c.image.size());
    }
    EXPECT_EQ(c.names, names);
    EXPECT_EQ(c.logLines, static_cast<int>(log.Texts().size())) << log.Contents();
  }
}

TEST(ArchiveDirectory, EntriesPointAtTheirData) {
  const std::string image = Image(Writer({{"a.txt", "alpha"}, {"b.txt", ""}, {"c.txt", "gamma"}}));
  std::vector<TArchiveEntry> entries;
  ASSERT_TRUE(ReadArchiveDirectory(reinterpret_cast<const unsigned char*>(image.data()), image.size(), "t", entries));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("alpha", image.substr(entries[0].offset, entries[0].length));
  EXPECT_EQ(0, entries[1].length);
  EXPECT_EQ("gamma", image.substr(entries[2].offset, entries[2].length));
}

class FlatFileTable : public ::testing::Test {
 protected:
  std::string Read(const char* name) {
    TFile file;
    if (!file.Open(name, kFileRead)) return "<missing>";
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    bytes.resize(file.Read(bytes.data(), static_cast<unsigned>(bytes.size())));
    return bytes;
  }

  TFileSystemSandbox sandbox_;
};

TEST_F(FlatFileTable, NotAnArchiveIsSkippedSilently) {
  TLogCapture log;
  ASSERT_TRUE(WriteTestFile(sandbox_.AssetsPath("bad.qmp"), "PK\x03\x04 not ours"));
  // Nothing ever writes into it: reading it must not wait for a writer.
  ASSERT_EQ(0, mkfifo(sandbox_.AssetsPath("pipe.qmp").c_str(), 0600));
  std::vector<TArchiveEntry> entries;
  EXPECT_EQ(-1, MountFlatFile(sandbox_.AssetsPath("bad.qmp").c_str(), entries));
  EXPECT_EQ(-1, MountFlatFile(sandbox_.AssetsPath("pipe.qmp").c_str(), entries));
  EXPECT_EQ(-1, MountFlatFile(sandbox_.AssetsPath("missing.qmp").c_str(), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ("", log.Contents());
  std::shared_ptr<const TFileMapData> mapping;
  EXPECT_FALSE(GetFlatFileMapping(0, mapping));
}

// The archive fuzz target's regression corpus holds broken archives found by hostile runs: each one is named
// in the log with the reason it is not read, or why it gives no entries.
TEST_F(FlatFileTable, BrokenArchivesOfTheFuzzCorpusAreNamedWithWhy) {
  const std::string corpus = std::string(SDK_SOURCE_DIR) + "/tests/fuzz/corpus/archive/";
  const std::pair<const char*, const char*> cases[] = {
      {"cut-to-3-bytes", "is 3 bytes long, too short for an archive; not read"},
      {"negative-entry-count", ": entry count -3 is negative, no entries read"},
      {"random-after-magic", ": entry count -310828712 is negative, no entries read"},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    TLogCapture log;
    const std::string path = sandbox_.AssetsPath(std::string(name) + ".qmp");
    ASSERT_TRUE(WriteTestFile(path, ReadTestFile(corpus + name)));
    std::vector<TArchiveEntry> entries;
    MountFlatFile(path.c_str(), entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Flat file " + path + (why[0] == ':' ? "" : " ") + why});
  }
}

TEST_F(FlatFileTable, RemountingAPathReusesItsSlotAndKeepsOpenEntriesReadable) {
  const std::string path = sandbox_.AssetsPath("pack.qmp");
  ASSERT_TRUE(Writer({{"kept.txt", "old contents, long"}, {"gone.txt", "only in the old one"}}).WriteTo(path));
  ASSERT_TRUE(Writer({{"other.txt", "x"}}).WriteTo(sandbox_.AssetsPath("other.qmp")));
  InitFileSystem();  // other.qmp gets slot 0, pack.qmp slot 1
  EXPECT_EQ("old contents, long", Read("kept.txt"));

  TFile openBefore;
  ASSERT_TRUE(openBefore.Open("kept.txt", kFileRead));

  // Written anew: a different inode, smaller than before.
  ASSERT_EQ(0, remove(path.c_str()));
  ASSERT_TRUE(Writer({{"kept.txt", "new"}}).WriteTo(path));
  std::vector<TArchiveEntry> entries;
  EXPECT_EQ(1, MountFlatFile(path.c_str(), entries));
  ASSERT_EQ(1u, entries.size());

  // The handle opened before still reads the old mapping.
  char bytes[32] = {};
  EXPECT_EQ(18u, openBefore.Read(bytes, sizeof(bytes)));
  EXPECT_STREQ("old contents, long", bytes);

  // The index still points "gone.txt" at the old place in slot 1, now beyond the smaller file.
  TLogCapture log;
  EXPECT_EQ("<missing>", Read("gone.txt"));
  EXPECT_NE(std::string::npos, log.Contents().find("error reading @1:")) << log.Contents();
}

}  // namespace
}  // namespace TS50
