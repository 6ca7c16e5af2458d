/*
 * Checks the reading of flat file archives at two levels. The first tests hand images built in
 * memory to ReadArchiveDirectory and compare the result, the entries and the log text. The others
 * put files into a sandbox and go through MountFlatFile and TFile, where slots, mappings and the
 * file index come into play. The rule throughout is that one bad record rejects the whole archive
 * with a single log line, while a file without the magic is passed over in silence.
 */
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

constexpr TArchiveDirectory kRead = TArchiveDirectory::kRead;
constexpr TArchiveDirectory kBroken = TArchiveDirectory::kBroken;
constexpr TArchiveDirectory kNotAnArchive = TArchiveDirectory::kNotAnArchive;

struct TDirectoryCase {
  const char* what;
  std::string image;
  TArchiveDirectory result;
  std::vector<std::string> names;  // the entries read, in order
  std::string logLine;             // after "Flat file test.qmp: "; none when empty
};

std::string Image(const TArchiveWriter& writer) { return writer.Build(); }

TArchiveWriter Writer(std::initializer_list<std::pair<std::string, std::string>> entries) {
  TArchiveWriter writer;
  for (const auto& [name, data] : entries) writer.Add(name, data);
  return writer;
}

std::vector<TDirectoryCase> DirectoryCases() {
  std::vector<TDirectoryCase> cases;
  cases.push_back({"two entries", Image(Writer({{"a.txt", "alpha"}, {"UI/X.PNG", "x"}})), kRead, {"a.txt", "UI/X.PNG"}, ""});
  cases.push_back({"no entries", Image(TArchiveWriter()), kRead, {}, ""});
  // Only the fourth byte differs from the magic. Such a file counts as foreign, not broken, so
  // nothing is logged.
  cases.push_back({"wrong magic", "QMPX" + Image(Writer({{"a", "b"}})).substr(4), kNotAnArchive, {}, ""});
  cases.push_back({"shorter than the magic", "QMP", kNotAnArchive, {}, ""});
  // With the magic complete the file claims to be an archive, so from here on a defect is
  // reported.
  cases.push_back({"magic without a count", "QMPK", kBroken, {}, "no entry count, no entries read"});
  {
    TArchiveWriter writer = Writer({{"a", "1"}});
    writer.OverrideEntryCount(-3);
    cases.push_back({"negative count", writer.Build(), kBroken, {}, "entry count -3 is negative, no entries read"});
  }
  {
    // Entries 1 to 4 are bad and entries 0 and 5 are sound, yet none of the six is handed out. An
    // empty entry placed exactly at the end of the file is still inside it.
    const auto outside = [](int32_t endOffset) {
      TArchiveWriter writer;
      writer.AddRaw("empty at the end", endOffset, 0);
      writer.AddRaw("negative offset", -1, 1);
      writer.AddRaw("negative length", 0, -1);
      writer.AddRaw("past the end", 0, 1000);
      // The sum of offset and length does not fit in 32 signed bits, so a check done in that width
      // could take the record for a valid one.
      writer.AddRaw("beyond 32 bits", 0x7FFFFFFF, 0x7FFFFFFF);
      writer.Add("good", "data");
      return writer.Build();
    };
    // The size does not depend on the offset stored, so a first build with 0 measures the image
    // and a second one places the empty entry at its end.
    const int32_t size = static_cast<int32_t>(outside(0).size());
    cases.push_back({"records outside the file", outside(size), kBroken, {},
                     "4 of its 6 entries are bad, the first: entry 1, negative offset (1 bytes at -1), lies outside "
                     "the file; the archive is not read"});
  }
  {
    TArchiveWriter writer = Writer({{"first", "1"}, {"second", "2"}});
    // The two real records are read, then the directory runs out at index 2; the other 1000000 - 2
    // = 999998 entries all count as bad.
    writer.OverrideEntryCount(1000000);
    cases.push_back({"count beyond the records", writer.Build(), kBroken, {},
                     "999998 of its 1000000 entries are bad, the first: the directory is cut short at entry 2; "
                     "the archive is not read"});
  }
  {
    // Both records point at the magic, which the cut keeps.
    TArchiveWriter writer;
    writer.AddRaw("first", 0, 4);
    writer.AddRaw("second", 0, 4);
    // Cut inside the second record: 8 header bytes, 14 of the first record, 4 of the second.
    cases.push_back({"directory cut short", writer.Build().substr(0, 8 + 14 + 4), kBroken, {},
                     "1 of its 2 entries are bad, the first: the directory is cut short at entry 1; the archive "
                     "is not read"});
  }
  cases.push_back({"nameless record", Image(Writer({{"", "x"}, {"after", "y"}})), kBroken, {},
                   "1 of its 2 entries are bad, the first: entry 0 has no name; the archive is not read"});
  {
    TArchiveWriter writer;
    // The name starts with "tab", a tab character and "here". Control bytes, the stray 0xFF and
    // the backslash must come out escaped, while the valid two-byte UTF-8 character at the end
    // stays as it is.
    writer.AddRaw(std::string("tab\there\x1b[2J\xff\\") + "\xC3\xA9", 0, 1000);
    cases.push_back({"a name of raw bytes", writer.Build(), kBroken, {},
                     "1 of its 1 entries are bad, the first: entry 0, tab\\x09here\\x1B[2J\\xFF\\\\\xC3\xA9 "
                     "(1000 bytes at 0), lies outside the file; the archive is not read"});
  }
  // The explicit length of 5 keeps the NUL in the string; a plain literal would already end at
  // "ab".
  cases.push_back({"name cut at a NUL", Image(Writer({{std::string("ab\0cd", 5), "x"}})), kRead, {"ab"}, ""});
  return cases;
}

TEST(ArchiveDirectory, ReadsSoundDirectoriesAndNamesBrokenOnesOnce) {
  for (const TDirectoryCase& c : DirectoryCases()) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so the comparison below sees only the lines this image
    // caused.
    TLogCapture log;
    std::vector<TArchiveEntry> entries;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.image.data());
    EXPECT_EQ(c.result, ReadArchiveDirectory(bytes, c.image.size(), "test.qmp", entries));
    std::vector<std::string> names;
    for (const TArchiveEntry& entry : entries) {
      names.push_back(entry.name.CStr());
      EXPECT_GE(entry.offset, 0);
      EXPECT_LE(static_cast<size_t>(entry.offset + entry.length), c.image.size());
    }
    EXPECT_EQ(c.names, names);
    // Comparing the full list also catches extra lines: a broken directory gives exactly one, a
    // sound or foreign one none.
    const std::vector<std::string> expected =
        c.logLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Flat file test.qmp: " + c.logLine};
    EXPECT_EQ(expected, log.Texts());
  }
}

TEST(ArchiveDirectory, EntriesPointAtTheirData) {
  const std::string image = Image(Writer({{"a.txt", "alpha"}, {"b.txt", ""}, {"c.txt", "gamma"}}));
  std::vector<TArchiveEntry> entries;
  ASSERT_EQ(kRead, ReadArchiveDirectory(reinterpret_cast<const unsigned char*>(image.data()), image.size(), "t", entries));
  ASSERT_EQ(3u, entries.size());
  // Offsets count from the start of the image, not from the end of the directory.
  EXPECT_EQ("alpha", image.substr(entries[0].offset, entries[0].length));
  EXPECT_EQ(0, entries[1].length);
  EXPECT_EQ("gamma", image.substr(entries[2].offset, entries[2].length));
}

class FlatFileTable : public ::testing::Test {
 protected:
  // Opens by name through the file index. The marker "<missing>" keeps a failed open apart from an
  // empty file.
  std::string Read(const char* name) {
    TFile file;
    if (!file.Open(name, kFileRead)) return "<missing>";
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    // Cut to the count really read, so that a short read shows up as shorter text and not as
    // padding with NULs.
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
  // Slot 0 is still empty, so none of the three failed mounts used up a slot.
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
    // A reason starting with a colon follows the path directly; the others are joined to it with a
    // space.
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Flat file " + path + (why[0] == ':' ? "" : " ") + why});
  }
}

// Garbage after the magic and a count of 0x7fffffff: thousands of records, nearly all bad, were a log
// line each, their names raw bytes. The archive is one line, in printable text, and is not mounted.
TEST_F(FlatFileTable, AGarbageArchiveIsOneLineAndNotMounted) {
  std::string image = "QMPK";
  // The count is stored low byte first, so these four bytes are 0x7FFFFFFF, or 2147483647, the
  // number expected in the log line below.
  image += std::string("\xFF\xFF\xFF\x7F", 4);
  // A fixed seed gives the same garbage on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps around by definition.
  uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    image += static_cast<char>(seed >> 16);
  }
  const std::string path = sandbox_.AssetsPath("garbage.qmp");
  ASSERT_TRUE(WriteTestFile(path, image));
  TLogCapture log;
  std::vector<TArchiveEntry> entries;
  EXPECT_EQ(-1, MountFlatFile(path.c_str(), entries));
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(1u, log.Texts().size()) << log.Contents();
  const std::string line = log.Texts().front();
  EXPECT_EQ(0u, line.find("Flat file " + path + ": ")) << line;
  EXPECT_NE(std::string::npos, line.find(" of its 2147483647 entries are bad, the first: ")) << line;
  // Where char is signed, bytes from 0x80 up are negative and pass, so only control characters
  // fail here.
  for (const char byte : line) EXPECT_FALSE(byte >= 0 && byte < 0x20) << line;
}

TEST_F(FlatFileTable, RemountingAPathReusesItsSlotAndKeepsOpenEntriesReadable) {
  const std::string path = sandbox_.AssetsPath("pack.qmp");
  ASSERT_TRUE(Writer({{"kept.txt", "old contents, long"}, {"gone.txt", "only in the old one"}}).WriteTo(path));
  // Takes slot 0, so that the 1 returned by the remount shows the old slot being reused and not
  // merely the first one being handed out.
  ASSERT_TRUE(Writer({{"other.txt", "x"}}).WriteTo(sandbox_.AssetsPath("other.qmp")));
  InitFileSystem();  // other.qmp gets slot 0, pack.qmp slot 1
  EXPECT_EQ("old contents, long", Read("kept.txt"));

  TFile openBefore;
  ASSERT_TRUE(openBefore.Open("kept.txt", kFileRead));

  // Written anew: a different inode, smaller than before.
  ASSERT_EQ(0, remove(path.c_str()));
  ASSERT_TRUE(Writer({{"kept.txt", "new"}}).WriteTo(path));
  std::vector<TArchiveEntry> entries;
  // Mounting directly, without another InitFileSystem, replaces the contents of the slot but
  // leaves the index as it was, which the last check depends on.
  EXPECT_EQ(1, MountFlatFile(path.c_str(), entries));
  ASSERT_EQ(1u, entries.size());

  // The handle opened before still reads the old mapping.
  char bytes[32] = {};
  // The old text is 18 bytes long, and the zeroed buffer of 32 supplies the terminator for the
  // string comparison.
  EXPECT_EQ(18u, openBefore.Read(bytes, sizeof(bytes)));
  EXPECT_STREQ("old contents, long", bytes);

  // The index still points "gone.txt" at the old place in slot 1, now beyond the smaller file.
  TLogCapture log;
  // The stale place must be checked against the new mapping and the open refused, with the slot
  // named in the log as @1.
  EXPECT_EQ("<missing>", Read("gone.txt"));
  EXPECT_NE(std::string::npos, log.Contents().find("error reading @1:")) << log.Contents();
}

}  // namespace
}  // namespace TS50
