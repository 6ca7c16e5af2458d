#include "sys/os/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

TEST(InstanceLock, OneHolderAtATimeAndNoFileLeftBehind) {
  TTempFolder folder;
  const std::string path = folder.PathOf("game.lock");
  TInstanceLock first;
  ASSERT_EQ(first.Take(path, nullptr), TInstanceLock::TResult::kTaken);
  EXPECT_TRUE(std::filesystem::exists(path));
  TInstanceLock second;
  EXPECT_EQ(second.Take(path, nullptr), TInstanceLock::TResult::kHeldByAnother);
  EXPECT_FALSE(second.IsHeld());
  first.Release();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(second.Take(path, nullptr), TInstanceLock::TResult::kTaken);
  // A copy killed outright leaves its file: the next takes it over.
  TInstanceLock third;
  EXPECT_EQ(third.Take(path, nullptr), TInstanceLock::TResult::kHeldByAnother);
}

TEST(InstanceLock, AFileThatCannotBeMadeFailsWithTheReason) {
  TTempFolder folder;
  ASSERT_TRUE(WriteTestFile(folder.PathOf("file"), "x"));
  TInstanceLock lock;
  int error = 0;
  EXPECT_EQ(lock.Take(folder.PathOf("file/game.lock"), &error), TInstanceLock::TResult::kFailed);
  EXPECT_EQ(error, ENOTDIR);
}

// A lock file that is there but may not be written (its folder read-only now, the file another's) is
// locked through a descriptor that only reads: a copy that can only read it still finds the lock taken,
// and takes it when it is free. Root writes whatever the bits say, so the taking copy runs as nobody.
TEST(InstanceLock, AFileThatMayNotBeWrittenIsLockedAllTheSame) {
  TTempFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  const std::string readOnly = folder.PathOf("read-only");
  std::filesystem::create_directories(readOnly);
  const std::string path = readOnly + "/game.lock";
  ASSERT_TRUE(WriteTestFile(path, ""));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
  // The result of a Take by a process that may only read the file, as its exit status.
  const auto takeAsReader = [&path] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(100);
    TInstanceLock lock;
    std::_Exit(static_cast<int>(lock.Take(path, nullptr)));
  };
  EXPECT_EXIT(takeAsReader(), ::testing::ExitedWithCode(static_cast<int>(TInstanceLock::TResult::kTaken)), "");
  {
    TInstanceLock holder;
    ASSERT_EQ(holder.Take(path, nullptr), TInstanceLock::TResult::kTaken);
    EXPECT_EXIT(takeAsReader(), ::testing::ExitedWithCode(static_cast<int>(TInstanceLock::TResult::kHeldByAnother)),
                "");
  }
  chmod(readOnly.c_str(), 0755);
}

}  // namespace
}  // namespace TS50
