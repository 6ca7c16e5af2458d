// Games with identities of their own, run on one executable: each keeps its own data folder, log and
// single-copy lock, so two run side by side and each refuses only a second copy of itself. And a game's
// saves across a move of its program folder: kept by an install.txt, lost without one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

struct TIdentity {
  std::string folder;  // the program folder's name
  std::string publisher;
  std::string game;
};

const TIdentity kGames[] = {{"one", "Maker One", "Lantern"}, {"two", "Maker Two", "Harbour"}};

// A game that says it runs, then waits for messages until it is asked to close (no time limit ends it).
std::map<std::string, std::string> GameFiles(const TIdentity& identity) {
  return {
      {"assets/settings.xml", "<?xml version=\"1.0\"?>\n<settings>\n  <publisher>" + identity.publisher +
                                  "</publisher>\n  <gamename>" + identity.game +
                                  "</gamename>\n  <audiosink>null</audiosink>\n"
                                  "  <headlessquitafterms>0</headlessquitafterms>\n</settings>\n"},
      {"assets/scripts/globals.lua",
       "gApplication = {}\n"
       "function PostGameMessage(message) if message == 'exitgame' then QuitGame('asked to close') end end\n"
       "function ProcessGame() end\n"},
      {"assets/scripts/mainloop.lua",
       "return function()\n  DebugOut('Running as ' .. GetConfig('gamename', ''))\n"
       "  while true do WaitForMessage() end\nend\n"},
  };
}

class IdentityRunTest : public ::testing::Test {
 protected:
  std::string LogPath(const TIdentity& identity) const {
    return folders_.PathOf("data/" + identity.publisher + "/" + identity.game + "/logfile.txt");
  }
  std::string Program(const TIdentity& identity) const { return folders_.PathOf(identity.folder + "/game"); }
  std::string Errors(const std::string& name) const { return folders_.PathOf(name + ".txt"); }

  TTempDataFolders folders_;
};

TEST_F(IdentityRunTest, TwoGamesOfOneExecutableRunSideBySideEachInItsOwnFolderLogAndLock) {
  for (const TIdentity& identity : kGames) {
    ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, folders_.PathOf(identity.folder)));
    ASSERT_TRUE(WriteFileTree(folders_.PathOf(identity.folder), GameFiles(identity)));
  }
  // Both started without --multiple, one after the other, each left running.
  std::vector<std::unique_ptr<TGameProcess>> running;
  for (const TIdentity& identity : kGames) {
    running.push_back(std::make_unique<TGameProcess>(Program(identity),
                                                     std::vector<std::string>{"options=headlessquitafterms=0"},
                                                     Errors(identity.folder), folders_.Path()));
    ASSERT_TRUE(running.back()->Started());
    ASSERT_TRUE(WaitForText(LogPath(identity), "Running as " + identity.game, 60000))
        << identity.game << " did not start:\n"
        << ReadTestFile(Errors(identity.folder));
  }
  // A second copy of the first game finds its own lock taken.
  TGameProcess second(Program(kGames[0]), {}, Errors("second"), folders_.Path());
  EXPECT_EQ(second.WaitForExit(30000), 0);
  EXPECT_NE(ReadTestFile(Errors("second")).find(kGames[0].game + " is already running\n"), std::string::npos)
      << ReadTestFile(Errors("second"));

  // Each was running all along: it answers the close request.
  for (auto& game : running) game->Signal(SIGTERM);
  for (size_t i = 0; i < running.size(); ++i) {
    const TIdentity& identity = kGames[i];
    const TIdentity& other = kGames[1 - i];
    EXPECT_EQ(running[i]->WaitForExit(30000), 0) << ReadTestFile(Errors(identity.folder));
    const std::string log = ReadTestFile(LogPath(identity));
    EXPECT_NE(log.find(identity.game + ", version 1.0.0.0."), std::string::npos) << log;
    EXPECT_NE(log.find("QuitGame: asked to close"), std::string::npos) << log;
    EXPECT_EQ(log.find(other.game), std::string::npos) << log;
    // The preferences lie beside the log, in the game's own data folder.
    EXPECT_TRUE(fs::exists(fs::path(LogPath(identity)).parent_path() / "prefsdb.dat")) << identity.game;
  }
  // Nothing went to the executable's own identity.
  EXPECT_FALSE(fs::exists(folders_.PathOf("data/Orrowen Games")));
}

// A game that logs what it had saved, then saves, run from a folder, moved, and run again.
TEST_F(IdentityRunTest, AnInstallFileKeepsAGamesSavesWhenItsFolderMoves) {
  struct TCase {
    const char* name;
    const char* installText;  // null: no install.txt
    const char* foundAfterTheMove;
  } const cases[] = {
      {"install.txt names the install", "lantern\n", "Saved before: [level=3]"},
      {"the program folder is the install", nullptr, "Saved before: []"},
  };
  const TIdentity& identity = kGames[0];
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folders_.PathOf("data"));
    fs::remove_all(folders_.PathOf("moved"));
    std::map<std::string, std::string> files = GameFiles(identity);
    files["assets/scripts/mainloop.lua"] =
        "return function()\n  DebugOut('Saved before: [' .. LoadGameData() .. ']')\n"
        "  SaveGameData('level=3')\n  QuitGame('saved')\nend\n";
    if (c.installText != nullptr) files["assets/install.txt"] = c.installText;
    ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, folders_.PathOf(identity.folder)));
    ASSERT_TRUE(WriteFileTree(folders_.PathOf(identity.folder), files));
    for (const char* folder : {identity.folder.c_str(), "moved"}) {
      TGameProcess game(folders_.PathOf(std::string(folder) + "/game"), {}, Errors(folder), folders_.Path());
      ASSERT_EQ(game.WaitForExit(60000), 0) << ReadTestFile(Errors(folder));
      if (std::string(folder) == identity.folder) {
        EXPECT_NE(ReadTestFile(LogPath(identity)).find("Saved before: []"), std::string::npos);
        fs::rename(folders_.PathOf(identity.folder), folders_.PathOf("moved"));
      }
    }
    const std::string log = ReadTestFile(LogPath(identity));
    EXPECT_NE(log.find(c.foundAfterTheMove), std::string::npos) << log;
  }
}

// Every path below `root`, files and folders.
std::set<std::string> PathsBelow(const std::string& root) {
  std::set<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path().string());
  return paths;
}

// A publisher or game name that would climb out of the data folder, or name the publisher's folder itself,
// is refused and named on standard error; the game runs in its own folder below the data root, and writes
// nothing anywhere else.
TEST_F(IdentityRunTest, ANameThatWouldLeaveTheDataFolderIsRefusedAndNothingIsWrittenElsewhere) {
  struct TCase {
    const char* name;
    std::string publisher;  // settings.xml's
    std::string option;     // the command line's
    std::string folder;     // below the data root
    std::string refused;    // on standard error
  } const cases[] = {
      {"a climbing game name on the command line", "Maker One", "options=gamename=../../../escape",
       "Maker One/Lantern", "Setting gamename=../../../escape from the command line is refused"},
      {"a climbing publisher in settings.xml", "../../x", "", "Orrowen Games/Lantern",
       "Setting publisher=../../x from ::assets/settings.xml is refused"},
      {"an empty game name", "Maker One", "options=gamename=", "Maker One/Lantern",
       "Setting gamename= from the command line is refused"},
      // U+0085, a C1 control, is refused as the other control characters are, and shown escaped.
      {"a C1 control in the game name", "Maker One", "options=gamename=Next\xC2\x85" "Line", "Maker One/Lantern",
       "Setting gamename=Next\\xC2\\x85Line from the command line is refused: a publisher or game name may not "
       "hold a control character"},
  };
  // The roots lie three folders down, so that a name climbing three folders stays in the test's tree.
  const std::string dataRoot = folders_.PathOf("one/two/data");
  const std::string commonRoot = folders_.PathOf("one/two/common-data");
  const std::string runtime = folders_.PathOf("runtime");
  setenv("XDG_DATA_HOME", dataRoot.c_str(), 1);
  setenv("SDK_COMMON_DATA_HOME", commonRoot.c_str(), 1);
  int serial = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TIdentity identity{"program" + std::to_string(serial), c.publisher, "Lantern"};
    const std::string errors = Errors("errors" + std::to_string(serial++));
    for (const std::string& folder : {dataRoot, commonRoot, runtime}) fs::create_directories(folder);
    std::map<std::string, std::string> files = GameFiles(identity);
    files["assets/scripts/mainloop.lua"] = "return function()\n  SaveGameData('kept')\n  QuitGame('done')\nend\n";
    ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, folders_.PathOf(identity.folder)));
    ASSERT_TRUE(WriteFileTree(folders_.PathOf(identity.folder), files));
    const std::set<std::string> before = PathsBelow(folders_.Path());

    TGameProcess game(Program(identity), c.option.empty() ? std::vector<std::string>{} : std::vector{c.option},
                      errors, runtime);
    ASSERT_EQ(game.WaitForExit(60000), 0) << ReadTestFile(errors);
    const std::string said = ReadTestFile(errors);
    EXPECT_NE(said.find(c.refused), std::string::npos) << said;
    EXPECT_NE(said.find("Debug log: " + dataRoot + "/" + c.folder + "/logfile.txt\n"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dataRoot + "/" + c.folder + "/prefsdb.dat"));
    // What the run made lies in the game's data folders, the runtime folder, or is its standard error.
    const std::string own[] = {dataRoot + "/" + c.folder, commonRoot + "/" + c.folder, runtime, errors};
    for (const std::string& path : PathsBelow(folders_.Path())) {
      if (before.count(path) != 0) continue;
      bool inOwnPlace = false;
      for (const std::string& place : own) {
        inOwnPlace = inOwnPlace || path == place || path.rfind(place + "/", 0) == 0 || place.rfind(path + "/", 0) == 0;
      }
      EXPECT_TRUE(inOwnPlace) << path << " was written outside the game's data folders";
    }
    fs::remove_all(folders_.PathOf("one"));
  }
}

}  // namespace
}  // namespace TS50
