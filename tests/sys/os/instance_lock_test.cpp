#include "sys/os/instance_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace
}  // namespace TS50
