#include "core/base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/file_buffer.h"
#include "core/base/file_read.h"
#include "tests/support/archive_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

constexpr char kBlock[] = "abc";

// The same three bytes "abc" behind each kind of back end.
class FileBackEnds : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteTestFile(sandbox_.AssetsPath("disk.bin"), "abc"));
    TArchiveWriter archive;
    archive.Add("before.bin", "0123456789");
    archive.Add("entry.bin", "abc");
    ASSERT_TRUE(archive.WriteTo(sandbox_.AssetsPath("pack.qmp")));
    InitFileSystem();
    RegisterMemoryFile("block.bin", kBlock, 3);
  }

  // "buffer:" starts empty: fill it and rewind.
  void OpenFile(TFile& file) {
    const std::string name = GetParam();
    ASSERT_TRUE(file.Open(name.c_str(), name == "buffer:" ? kFileWrite : kFileRead));
    if (name == "buffer:") {
      ASSERT_EQ(3u, file.Write("abc", 3));
      file.Seek(0, kSeekStart);
    }
  }

  TFileSystemSandbox sandbox_;
};

TEST_P(FileBackEnds, ReadGetcUngetcAndSeekAlike) {
  TFile file;
  OpenFile(file);
  EXPECT_EQ(3, file.GetSize());
  EXPECT_EQ('a', FileGetc(&file));
  EXPECT_EQ('b', FileGetc(&file));
  EXPECT_EQ('c', FileGetc(&file));
  EXPECT_EQ(-1, FileGetc(&file));
  EXPECT_EQ(1, FileEof(&file));
  FileUngetc(&file);
  EXPECT_EQ(0, FileEof(&file));
  EXPECT_EQ('c', FileGetc(&file));

  file.Seek(-2, kSeekEnd);
  EXPECT_EQ(1, file.Tell());
  file.Seek(1, kSeekCurrent);
  EXPECT_EQ(2, file.Tell());
  file.Seek(0, kSeekStart);
  char bytes[8] = {};
  EXPECT_EQ(3u, file.Read(bytes, sizeof(bytes)));
  EXPECT_STREQ("abc", bytes);
}

TEST_P(FileBackEnds, UngetAtTheStartStaysThere) {
  TFile file;
  OpenFile(file);
  file.Seek(0, kSeekStart);
  file.Unget();
  EXPECT_EQ(0, file.Tell());
  EXPECT_EQ('a', FileGetc(&file));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FileBackEnds, ::testing::Values("disk.bin", "entry.bin", "block.bin", "buffer:"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find_first_of(".:"));
                         });

TEST_F(FileBackEnds, InMemoryKindsClampSeeksAndDifferAtTheEnd) {
  // Seeking to the end: an archive entry ends only when a read asks for more;
  // a memory block ends at its length; a buffer seek that lands inside clears
  // its end-of-file state.
  TFile entry, block, buffer;
  ASSERT_TRUE(entry.Open("entry.bin", kFileRead));
  ASSERT_TRUE(block.Open("block.bin", kFileRead));
  ASSERT_TRUE(buffer.Open("buffer:", kFileRead));
  EXPECT_TRUE(buffer.IsEOF());
  ASSERT_EQ(3u, buffer.Write("abc", 3));
  for (TFile* file : {&entry, &block, &buffer}) file->Seek(0, kSeekEnd);
  EXPECT_FALSE(entry.IsEOF());
  EXPECT_TRUE(block.IsEOF());
  EXPECT_FALSE(buffer.IsEOF());
  char byte;
  EXPECT_EQ(0u, entry.Read(&byte, 1));
  EXPECT_TRUE(entry.IsEOF());

  for (TFile* file : {&entry, &block, &buffer}) {
    file->Seek(1, kSeekStart);
    file->Seek(10, kSeekCurrent);
    EXPECT_EQ(3, file->Tell());
    file->Seek(1, kSeekStart);
    file->Seek(-5, kSeekCurrent);
    EXPECT_EQ(3, file->Tell());
  }
  // The entry cannot reach into its neighbour in the archive.
  entry.Seek(-1, kSeekStart);
  EXPECT_EQ(0u, entry.Read(&byte, 1));
}

TEST_F(FileBackEnds, UngetAfterASeekNeverGivesAByteFromElsewhere) {
  // The in-memory kinds step back from the new position; a disk file has
  // nothing left to push back, since its last byte read came from elsewhere.
  for (const char* name : {"disk.bin", "entry.bin", "block.bin"}) {
    SCOPED_TRACE(name);
    TFile file;
    ASSERT_TRUE(file.Open(name, kFileRead));
    EXPECT_EQ('a', FileGetc(&file));
    file.Seek(2, kSeekStart);
    FileUngetc(&file);
    const int next = FileGetc(&file);
    EXPECT_EQ(std::string(name) == "disk.bin" ? 'c' : 'b', next);
  }
}

TEST_F(FileBackEnds, ReadOnlyKindsRefuseWrites) {
  TFile file;
  EXPECT_FALSE(file.Open("block.bin", kFileWrite));
  ASSERT_TRUE(file.Open("entry.bin", kFileReadWrite));
  EXPECT_EQ(0u, file.Write("xyz", 3));
  EXPECT_EQ('a', FileGetc(&file));
}

TEST(FileBuffer, GrowsByDoublingOrByTwiceTheWrite) {
  TStringFileData buffer;
  EXPECT_EQ(nullptr, buffer.GetData());
  EXPECT_EQ(10u, buffer.Write("0123456789", 10));
  EXPECT_EQ(20u, buffer.GetCapacity());
  EXPECT_EQ(10, buffer.GetSize());
  EXPECT_EQ(0, memcmp("0123456789", buffer.GetData(), 10));
  EXPECT_EQ(15u, buffer.Write("abcdefghijklmno", 15));
  EXPECT_EQ(40u, buffer.GetCapacity());
  buffer.Seek(2, kSeekStart);
  EXPECT_EQ(2u, buffer.Write("XY", 2));
  EXPECT_EQ(25, buffer.GetSize());
  EXPECT_EQ(0, memcmp("01XY456789abcdefghijklmno", buffer.GetData(), 25));
  EXPECT_EQ(100u, buffer.Write(std::string(100, 'z').data(), 100));
  EXPECT_EQ(280u, buffer.GetCapacity());  // 80 is too small for 104 bytes: 80 + 200
}

TEST(FileHandle, ClosedHandleGivesNeutralValues) {
  TFile file;
  char byte = 0;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.IsEOF());
  EXPECT_EQ(0, file.GetSize());
  EXPECT_EQ(-1, file.Tell());
  EXPECT_EQ(0u, file.Read(&byte, 1));
  EXPECT_EQ(0u, file.Write(&byte, 1));
  EXPECT_EQ(nullptr, file.GetData());
  file.Seek(1, kSeekStart);
  file.Unget();
  EXPECT_TRUE(FileError(&file));
  EXPECT_TRUE(FileError(nullptr));
  EXPECT_EQ(-1, FileGetc(nullptr));
  FileClose(nullptr);
}

struct TWriteModeCase {
  TFileMode mode;
  const char* expected;
};

TEST(FileHandle, DiskWriteModesFollowStdio) {
  TFileSystemSandbox sandbox;
  for (const TWriteModeCase& c : {TWriteModeCase{kFileWrite, "XY"}, TWriteModeCase{kFileAppend, "helloXY"},
                                  TWriteModeCase{kFileReadWrite, "XYllo"}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(WriteTestFile(sandbox.UserPath("f.txt"), "hello"));
    TFile* file = FileOpen("user:f.txt", c.mode);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(2u, FileWrite(file, "XY", 2));
    FileClose(file);
    EXPECT_EQ(c.expected, ReadTestFile(sandbox.UserPath("f.txt")));
  }
}

TEST(FileHandle, BufferNameMustBeExact) {
  TFileSystemSandbox sandbox;
  InitFileSystem();
  EXPECT_EQ(nullptr, FileOpen("Buffer:", kFileWrite));
  TFile* file = FileOpen("buffer:", kFileRead);
  ASSERT_NE(nullptr, file);
  FileClose(file);
}

// A disk file that is there but cannot be read is told from a missing one.
TEST(FileHandle, AFileThatIsThereButUnreadableIsDescribed) {
  TFileSystemSandbox sandbox;
  ASSERT_TRUE(WriteTestFile(sandbox.PathOf("plain.xml"), "<a/>"));
  ASSERT_TRUE(WriteTestFile(sandbox.PathOf("folder.xml/inside.txt"), "x"));
  ASSERT_TRUE(WriteTestFile(sandbox.PathOf("locked.xml"), "<a/>"));
  chmod(sandbox.PathOf("locked.xml").c_str(), 0);
  struct TCase {
    const char* name;
    std::string expected;
  } const cases[] = {
      {"plain.xml", ""},
      {"missing.xml", ""},
      {"missing/below.xml", ""},
      {"plain.xml/below.xml", ""},
      {"folder.xml", std::strerror(EISDIR)},
      // Root reads whatever the permissions say.
      {"locked.xml", geteuid() == 0 ? "" : std::strerror(EACCES)},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DescribeUnreadableFile(("::" + sandbox.PathOf(c.name)).c_str()).CStr(), c.expected) << c.name;
  }
  // Names that lead to no disk file.
  EXPECT_EQ(DescribeUnreadableFile("buffer:"), "");
  EXPECT_EQ(DescribeUnreadableFile("not/in/the/index.xml"), "");
}

// A named pipe would hold its reader up until some writer came, a device would never end: only regular files
// open, for reading or writing, and a whole-file read says why the others are refused (or gives the reason
// to a caller who tells it in its own words). Nothing here waits: no pipe has a writer or a reader.
TEST(FileHandle, OnlyRegularFilesOpenTheOthersAreRefusedWithTheReason) {
  TFileSystemSandbox sandbox;
  ASSERT_TRUE(WriteTestFile(sandbox.AssetsPath("plain.xml"), "<a/>"));
  std::filesystem::create_symlink(sandbox.AssetsPath("plain.xml"), sandbox.AssetsPath("link.xml"));
  ASSERT_EQ(mkfifo(sandbox.AssetsPath("pipe.xml").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", sandbox.AssetsPath("zero.xml"));
  ASSERT_EQ(mkfifo(sandbox.UserPath("pipe.dat").c_str(), 0644), 0);
  InitFileSystem();
  TLogCapture log;
  struct TCase {
    std::string name;
    std::string reason;  // "" for a file that reads
  } const cases[] = {
      {"plain.xml", ""},
      {"link.xml", ""},
      {"pipe.xml", "Not a regular file but a named pipe"},
      {"zero.xml", "Not a regular file but a character device"},
      {"user:pipe.dat", "Not a regular file but a named pipe"},
      {"::" + sandbox.AssetsPath(""), std::strerror(EISDIR)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(c.name.c_str(), &bytes, kMaxWholeFileBytes), c.reason.empty());
    const std::string told = "File " + c.name + " cannot be read (" + c.reason + ")";
    if (c.reason.empty()) {
      EXPECT_EQ(bytes, "<a/>");
    } else {
      EXPECT_EQ(log.TimesLogged(told), 1);
    }
    TString reason("unset");
    EXPECT_EQ(ReadWholeFile(c.name.c_str(), &bytes, kMaxWholeFileBytes, &reason), c.reason.empty());
    EXPECT_EQ(reason.CStr(), c.reason);
    // Told to the caller, not logged again.
    if (!c.reason.empty()) {
      EXPECT_EQ(log.TimesLogged(told), 1);
    }
  }
  // Writing: a pipe nobody reads, a device.
  EXPECT_EQ(FileOpen("user:pipe.dat", kFileWrite), nullptr);
  EXPECT_EQ(FileOpen("user:pipe.dat", kFileAppend), nullptr);
  EXPECT_EQ(FileOpen("zero.xml", kFileReadWrite), nullptr);
  // Nothing missing is told: that is the caller's to say.
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile("missing.xml", &bytes, kMaxWholeFileBytes));
  EXPECT_FALSE(log.Mentions("missing.xml"));
}

}  // namespace
}  // namespace TS50
