// Profiles made and deleted by a process killed before each statement of the operation in turn: the next
// start finds the operation whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/app/prefs_db.h"
#include "core/app/prefs_storage.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "game/user_options.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

constexpr char kMissing[] = "<missing>";

class ProfileKillTest : public ::testing::Test {
 protected:
  ProfileKillTest() {
    ResetSettings();
    SetSetting("encryptionkey", "KillTestKey");
    InitFileSystem();
  }
  ~ProfileKillTest() override {
    TPrefsStorage::SetStatementHook(nullptr);
    ResetSettings();
  }

  std::string Database() const { return sandbox_.UserPath("prefsdb.dat"); }

  // Keeps the database as it stands, to start every killed run from it.
  void KeepStart() const { fs::copy_file(Database(), sandbox_.PathOf("start.dat"), fs::copy_options::overwrite_existing); }

  // Runs `operation` from the kept start in a child process killed before the operation's statement number
  // `killAt`; false when the operation and the shut-down ended first.
  bool RunKilledAt(int killAt, const std::function<void(UserOptions&)>& operation) const {
    fs::copy_file(sandbox_.PathOf("start.dat"), Database(), fs::copy_options::overwrite_existing);
    fs::remove(Database() + "-journal");
    const pid_t child = fork();
    if (child == 0) {
      {
        UserOptions options;
        int statements = 0;
        TPrefsStorage::SetStatementHook([&statements, killAt] {
          if (++statements == killAt) raise(SIGKILL);
        });
        operation(options);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // Kills the operation before each of its statements in turn; `check` judges each next start and says
  // whether it found the operation whole. The run that is not killed must find it whole.
  void KillAtEveryStatement(const std::function<void(UserOptions&)>& operation,
                            const std::function<bool(TPrefsDB&)>& check) const {
    int killAt = 1;
    for (;; ++killAt) {
      SCOPED_TRACE("killed before statement " + std::to_string(killAt));
      const bool killed = RunKilledAt(killAt, operation);
      UserOptions next;
      const bool whole = check(*next.GetPrefs());
      if (!killed) {
        EXPECT_TRUE(whole);
        break;
      }
    }
    EXPECT_GT(killAt, 5);  // the operation runs several statements
  }

  TFileSystemSandbox sandbox_;
};

std::string Stored(TPrefsDB& prefs, const char* key, int user) { return prefs.GetPref(key, user, kMissing).CStr(); }

TEST_F(ProfileKillTest, MakingAProfileIsWholeOrAbsent) {
  {
    UserOptions options;
    options.CreateNewUser("Zed");
    options.GetPrefs()->SetPrefInt(kPrefSoundLevel, 300, 0, true);
  }
  KeepStart();
  KillAtEveryStatement([](UserOptions& options) { options.CreateNewUser("Ann"); },
                       [](TPrefsDB& prefs) {
                         if (prefs.GetNumUsers() == 1) {
                           EXPECT_EQ(prefs.GetCurrentUser(), 0);
                           EXPECT_EQ(Stored(prefs, kPrefName, 0), "Zed");
                           return false;
                         }
                         EXPECT_EQ(prefs.GetNumUsers(), 2);
                         EXPECT_EQ(prefs.GetCurrentUser(), 1);
                         EXPECT_EQ(Stored(prefs, kPrefName, 1), "Ann");
                         EXPECT_EQ(Stored(prefs, kPrefSoundLevel, 1), "300");
                         EXPECT_EQ(Stored(prefs, kPrefMusicLevel, 1), "750");
                         EXPECT_EQ(Stored(prefs, kPrefSoundOff, 1), "0");
                         EXPECT_EQ(Stored(prefs, kPrefCustomCursor, 1), "1");
                         EXPECT_EQ(Stored(prefs, kPrefGameData, 1), "");
                         return true;
                       });
}

TEST_F(ProfileKillTest, DeletingAProfileIsWholeOrAbsent) {
  {
    UserOptions options;
    options.CreateNewUser("Zed");
    options.CreateNewUser("Ann");
  }
  KeepStart();
  KillAtEveryStatement([](UserOptions& options) { options.DeleteUser(0); },
                       [](TPrefsDB& prefs) {
                         if (prefs.GetNumUsers() == 2) {
                           EXPECT_EQ(prefs.GetCurrentUser(), 1);
                           EXPECT_EQ(Stored(prefs, kPrefName, 0), "Zed");
                           return false;
                         }
                         EXPECT_EQ(prefs.GetNumUsers(), 1);
                         EXPECT_EQ(prefs.GetCurrentUser(), 0);
                         EXPECT_EQ(Stored(prefs, kPrefName, 0), "Ann");
                         return true;
                       });
}

}  // namespace
}  // namespace TS50
