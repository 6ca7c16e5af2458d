#include "sys/os/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// Each kind of file, opened for reading and for writing: a regular one opens, in blocking mode, and the
// others are refused at once with their kind (a pipe nobody reads refuses a writer before the check).
TEST(RegularFile, OnlyARegularFileOpensAndTheOthersAreNamed) {
  TTempFolder folder;
  ASSERT_TRUE(WriteTestFile(folder.PathOf("plain.txt"), "x"));
  ASSERT_EQ(mkfifo(folder.PathOf("pipe").c_str(), 0644), 0);
  struct TCase {
    std::string path;
    int error;  // 0: opens
    std::string reason;
  } const cases[] = {
      {folder.PathOf("plain.txt"), 0, ""},
      {folder.PathOf("pipe"), EINVAL, "Not a regular file but a named pipe"},
      {"/dev/zero", EINVAL, "Not a regular file but a character device"},
      {folder.Path(), EISDIR, std::strerror(EISDIR)},
      {folder.PathOf("missing"), ENOENT, std::strerror(ENOENT)},
  };
  for (const TCase& c : cases) {
    for (const int flags : {O_RDONLY, O_WRONLY | O_APPEND}) {
      SCOPED_TRACE(c.path + (flags == O_RDONLY ? " for reading" : " for writing"));
      std::string refusal = "unset";
      errno = 0;
      const int descriptor = OpenRegularFile(c.path.c_str(), flags, 0644, &refusal);
      if (c.error == 0) {
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(descriptor);
        continue;
      }
      EXPECT_EQ(descriptor, -1);
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(refusal, c.reason);
    }
  }
}

}  // namespace
}  // namespace TS50
