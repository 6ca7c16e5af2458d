// The game's start-up and shut-down, end to end in one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/window_manager.h"
#include "game/application.h"
#include "game/game_callbacks.h"
#include "game/game_tasks.h"
#include "launch/app_shell.h"
#include "tests/game/game_run_fixture.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

TEST_F(GameRunTest, BuildsTheGameAroundItsScriptsAndTakesItDownAgain) {
  ASSERT_TRUE(Run());
  const std::vector<std::string> expected = {
      // The title is set first; the globals script runs before the game's window types, functions,
      // libraries, table handles and tasks exist.
      "globals Game test: |",
      // The main script runs last, with all of them.
      "mainloop: TextEditor QuitGame math | render process adopted application TextEditor",
      "init returned true | render process adopted application TextEditor",
      // Shut-down removes the three tasks (render, game process, Animaction) and lets the table go.
      "shut down, tasks removed: 3 | TextEditor",
  };
  EXPECT_EQ(GameRecords(), expected);
  EXPECT_EQ(RenderTask::GetInstance(), nullptr);
  EXPECT_EQ(GameProcessTask::GetInstance(), nullptr);
  EXPECT_EQ(Application::GetInstance()->GetTable(), nullptr);
  EXPECT_EQ(Log().find("Application::Init"), std::string::npos);
}

// As the entry does it: settings.xml, then the game's identity where it names none, then the SDK, which
// names the data folder, the log and the single-copy lock after it.
TEST_F(GameRunTest, SetsItsIdentityBeforeTheSdkStarts) {
  struct TCase {
    const char* name;
    std::string settings;
    std::vector<std::pair<const char*, const char*>> expected;  // before the SDK starts
    const char* logFile;
    const char* firstLine;
  } const cases[] = {
      {"settings.xml names none: the executable's",
       "<settings><headlessquitafterms>0</headlessquitafterms></settings>",
       {{"publisher", "Orrowen Games"},
        {"gamename", "Tinmarquee"},
        {"version", "1.0"},
        {"vsync", "1"},
        {"encryptionkey", "kwpzmrtqJXVB"},
        {"qmgamehandle", "Tinmarquee"}},
       "data/Orrowen Games/Tinmarquee/logfile.txt",
       "Tinmarquee, version 1.0.0.0."},
      {"settings.xml names its own: kept key by key",
       "<settings><publisher>Maker</publisher><gamename>Lantern</gamename><vsync>0</vsync>"
       "<encryptionkey>qwertyuiopas</encryptionkey></settings>",
       {{"publisher", "Maker"},
        {"gamename", "Lantern"},
        {"version", "1.0"},
        {"vsync", "0"},
        {"encryptionkey", "qwertyuiopas"},
        {"qmgamehandle", "Lantern"}},
       "data/Maker/Lantern/logfile.txt",
       "Lantern, version 1.0.0.0."},
      {"a handle of its own", "<settings><gamename>Lantern</gamename><qmgamehandle>lantern-1</qmgamehandle></settings>",
       {{"publisher", "Orrowen Games"}, {"gamename", "Lantern"}, {"qmgamehandle", "lantern-1"}},
       "data/Orrowen Games/Lantern/logfile.txt",
       "Lantern, version 1.0.0.0."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDebugLog();
    ResetSettings();
    ASSERT_TRUE(ApplySettingsDocument(c.settings.data(), static_cast<int>(c.settings.size()), "settings.xml"));
    GameSetupSettings();
    SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
    SetSetting("headless", "1");
    SetSetting("vsyncwinmode", "0");
    for (const auto& [key, value] : c.expected) EXPECT_EQ(GetSetting(key, ""), value) << key;
    ASSERT_TRUE(Run());
    const std::string log = ReadTestFile(folders_.PathOf(c.logFile));
    EXPECT_NE(log.find(c.firstLine), std::string::npos) << log;
  }
}

// Globals that fail while they load stop the start there: every call into the scripts would fail too.
TEST_F(GameRunTest, FailingGlobalsStopTheStartAndTheRunEndsInOrder) {
  WriteScripts("error('broken globals')\n", "");
  EXPECT_FALSE(Run());
  EXPECT_EQ(LastExitCode(), kExitFailedStart);
  const std::string log = Log();
  EXPECT_NE(log.find("Lua error: scripts/globals.lua:8: broken globals"), std::string::npos) << log;
  EXPECT_NE(log.find("The globals script scripts/globals.lua did not run: the game cannot start"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("scripts/mainloop.lua"), std::string::npos) << log;
  const std::vector<std::string> expected = {"init returned true |", "shut down, tasks removed: 0 |"};
  EXPECT_EQ(GameRecords(), expected);
}

TEST_F(GameRunTest, AMissingMainScriptIsLoggedAndTheRunEndsInOrder) {
  WriteScripts("gApplication = {}\n", "");
  std::filesystem::remove(folders_.PathOf("program/assets/scripts/mainloop.lua"));
  // Start-up goes on to its end, but without a main script the run then ends in order as a failed start.
  EXPECT_FALSE(Run());
  EXPECT_EQ(LastExitCode(), kExitFailedStart);
  const std::string log = Log();
  EXPECT_NE(log.find("The main script scripts/mainloop.lua did not run: the game cannot start"), std::string::npos);
  EXPECT_NE(log.find("scripts/mainloop.lua not found in the assets folder"), std::string::npos) << log;
  const std::vector<std::string> expected = {
      "init returned true | render process adopted application TextEditor",
      "shut down, tasks removed: 3 | TextEditor",
  };
  EXPECT_EQ(GameRecords(), expected);
}

}  // namespace
}  // namespace TS50
