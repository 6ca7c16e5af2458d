// The real executable, run on a program folder of the test's own (a link to the program beside an
// assets folder holding the project's scripts and a test settings file), with private data folders.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// The main script quits after this long; runs end by themselves. Sound goes to the null output, so a
// machine with a sound card stays quiet.
constexpr char kSettings[] =
    "<?xml version=\"1.0\"?>\n<settings>\n  <quitafterms>300</quitafterms>\n  <audiosink>null</audiosink>\n"
    "</settings>\n";

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    const fs::path program = folders_.PathOf("program");
    fs::create_directories(program / "assets");
    std::error_code error;
    fs::create_hard_link(GAME_EXECUTABLE, program / "game", error);
    if (error) fs::copy_file(GAME_EXECUTABLE, program / "game");
    const fs::path sourceAssets = fs::path(SDK_SOURCE_DIR) / "assets";
    fs::copy(sourceAssets / "scripts", program / "assets/scripts", fs::copy_options::recursive);
    fs::copy_file(sourceAssets / "strings.xml", program / "assets/strings.xml");
    WriteTestFile((program / "assets/settings.xml").string(), kSettings);
  }

  // Runs the program with the arguments after `prefix` (environment settings and wrappers); its exit
  // status, or -1 when it did not exit normally (the hard limit of `limitSeconds` kills it).
  int Run(const std::string& prefix, const std::string& arguments, int limitSeconds = 120) {
    const std::string command = prefix + " timeout -s KILL " + std::to_string(limitSeconds) + " " +
                                folders_.PathOf("program/game") + " --multiple " + arguments + " >" +
                                folders_.PathOf("output.txt") + " 2>" + folders_.PathOf("errors.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string LogPath() const { return folders_.PathOf("data/Orrowen Games/Tinmarquee/logfile.txt"); }
  std::string Log() const { return ReadTestFile(LogPath()); }
  std::string Errors() const { return ReadTestFile(folders_.PathOf("errors.txt")); }
  std::string Output() const { return ReadTestFile(folders_.PathOf("output.txt")) + Errors(); }
  fs::path Assets() const { return folders_.PathOf("program/assets"); }

  // The number of frames the main script reports having run before it quit; -1 when it did not quit.
  int FramesRun() const {
    const std::string log = Log();
    const std::string mark = "QuitGame: quitafterms reached after ";
    const size_t at = log.find(mark);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + mark.size());
  }

  TTempDataFolders folders_;
};

TEST_F(RunTest, HeadlessRunRunsItsScriptsAndQuits) {
  ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", ""), 0) << Output();
  const std::string log = Log();
  EXPECT_NE(log.find("Tinmarquee, version 1.0.0.0."), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("Running without a window"), std::string::npos);
  EXPECT_NE(log.find("Sound output: null"), std::string::npos);
  EXPECT_GE(FramesRun(), 2) << log.substr(0, 2000);
}

TEST_F(RunTest, HeadlessRunOfTheProjectSettingsEndsByItself) {
  // The project's own settings ask for no quit; without a window the headless fallback ends the run.
  fs::copy_file(fs::path(SDK_SOURCE_DIR) / "assets/settings.xml", folders_.PathOf("program/assets/settings.xml"),
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "options=headlessquitafterms=300"), 0) << Output();
  EXPECT_GE(FramesRun(), 2) << Log().substr(0, 2000);
}

struct TRgbImage {
  int width = 0;
  int height = 0;
  std::vector<png_byte> pixels;  // RGB
};

bool ReadRgbPng(const std::string& path, TRgbImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) != 0;
}

TEST_F(RunTest, WindowedRunShowsTheRootScreen) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string frame = folders_.PathOf("first.png");
  // The display libraries keep allocations to the end of the process, so leaks are not looked for here. A first
  // start is full screen and letterboxed: on a screen of the game's shape the back buffer is the game's size.
  ASSERT_EQ(Run("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x960x24'", "options=firstframefile=" + frame), 0)
      << Output();
  const std::string log = Log();
  EXPECT_NE(log.find("Running in a window"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("First frame saved to " + frame), std::string::npos);
  EXPECT_GE(FramesRun(), 1);
  TRgbImage image;
  ASSERT_TRUE(ReadRgbPng(frame, &image));
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 768);
  // The root screen fills the whole game area with its background, black.
  int otherPixels = 0;
  for (const png_byte value : image.pixels) otherPixels += value != 0;
  EXPECT_EQ(otherPixels, 0);
}

// Whatever is wrong with the game, a run without a window ends by itself and says what went wrong on
// standard error and in the log. A game whose main script cannot run does not start: the run shuts down
// in order and ends with status 1.
TEST_F(RunTest, BrokenGamesEndByThemselvesAndSayWhy) {
  const std::string failedStart = "The main script scripts/mainloop.lua did not run: the game cannot start";
  struct TCase {
    const char* name;
    std::function<void(const fs::path& assets)> breakGame;
    std::vector<std::string> expected;  // on standard error and in the log
    int status = 0;
  } const cases[] = {
      {"missing assets folder", [](const fs::path& assets) { fs::remove_all(assets); },
       {"The assets folder " + Assets().string() + "/ is missing: the game cannot start"}, 1},
      {"missing main script", [](const fs::path& assets) { fs::remove(assets / "scripts/mainloop.lua"); },
       {"scripts/mainloop.lua not found", failedStart}, 1},
      {"syntax error",
       [](const fs::path& assets) { WriteTestFile((assets / "scripts/mainloop.lua").string(), "return function(\n"); },
       {"Lua error: scripts/mainloop.lua:2: <name> or '...' expected near '<eof>'", failedStart}, 1},
      {"error at load",
       [](const fs::path& assets) {
         WriteTestFile((assets / "scripts/mainloop.lua").string(),
                       "local function Load()\n  error('no level')\nend\nLoad()\n");
       },
       {"Lua error: scripts/mainloop.lua:2: no level\nstack traceback:\n\t[C]: in function 'error'\n"
        "\tscripts/mainloop.lua:2: in function 'Load'\n\tscripts/mainloop.lua:4: in main chunk",
        failedStart},
       1},
      {"runtime error in the coroutine",
       [](const fs::path& assets) {
         WriteTestFile((assets / "scripts/mainloop.lua").string(),
                       "return function()\n  coroutine.yield()\n  local level = nil\n  return level.name\nend\n");
       },
       {"Lua error: scripts/mainloop.lua:4: attempt to index local 'level' (a nil value)\nstack traceback:\n"
        "\tscripts/mainloop.lua:4: in function <scripts/mainloop.lua:1>"}},
      {"endless loop",
       [](const fs::path& assets) {
         WriteTestFile((assets / "scripts/mainloop.lua").string(), "return function()\n  while true do end\nend\n");
       },
       {"Lua error: scripts/mainloop.lua:2: interrupted\nstack traceback:\n"
        "\tscripts/mainloop.lua:2: in function <scripts/mainloop.lua:1>",
        "QuitGame: the window was closed"}},
      {"malformed settings",
       [](const fs::path& assets) { WriteTestFile((assets / "settings.xml").string(), "<settings><quitafterms>"); },
       {"XML file ::assets/settings.xml ignored: "}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Assets());
    fs::copy(fs::path(SDK_SOURCE_DIR) / "assets", Assets(), fs::copy_options::recursive);
    c.breakGame(Assets());
    ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "options=headlessquitafterms=300", 10), c.status) << Output();
    const std::string errors = Errors();
    const std::string log = Log();
    EXPECT_NE(errors.find("Debug log: " + LogPath()), std::string::npos) << errors;
    for (const std::string& text : c.expected) {
      EXPECT_NE(errors.find(text), std::string::npos) << text << "\n--- standard error:\n" << errors;
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n--- log:\n" << log;
    }
  }
}

// A script that never yields and a game that answers the close request with a question: a signal ends
// the first in order, and the second after the grace period, or at once on a second signal.
TEST_F(RunTest, SignalsEndAGameThatDoesNotQuit) {
  // Each main script reports reaching its loop through _ALERT, which writes "Lua error: " and the text
  // to the log: the one way a script has to write there.
  const std::string inTheLoop = "Lua error: in the loop";
  const std::string questionNobodyAnswers =
      "function PostGameMessage(message)\n  if message == 'exitgame' then quitDialogOpen = true end\nend\n"
      "return function()\n  _ALERT('in the loop') while true do coroutine.yield() end\nend\n";
  const std::string graceEnded = "Still running 2000 ms after the request to end: shutting down";
  struct TCase {
    const char* name;
    std::string mainScript;
    int signals;  // 1 or 2
    int status;
    std::vector<std::string> expected;  // in the log
    std::vector<std::string> unexpected;
  } const cases[] = {
      // Interrupted, the script lets the game answer the close request: it quits without the grace period.
      {"endless loop", "return function()\n  _ALERT('in the loop') while true do end\nend\n", 1, 0,
       {"Lua error: scripts/mainloop.lua:2: interrupted", "QuitGame: the window was closed"}, {graceEnded}},
      {"question nobody answers", questionNobodyAnswers, 1, 0, {graceEnded}, {}},
      // The exit status tells the second signal from the grace period, which ends with 0.
      {"question nobody answers, signalled twice", questionNobodyAnswers, 2, 128 + SIGTERM, {}, {graceEnded}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTestFile((Assets() / "scripts/mainloop.lua").string(), c.mainScript);
    fs::remove(LogPath());
    TGameProcess game(folders_.PathOf("program/game"), {"--multiple", "options=headlessquitafterms=0"},
                      folders_.PathOf("errors.txt"), folders_.Path());
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(WaitForText(LogPath(), inTheLoop, 5000)) << Errors();
    game.Signal(SIGTERM);
    if (c.signals == 2) {
      // Signals of one kind sent before the first is taken would arrive as one.
      ASSERT_TRUE(WaitForText(LogPath(), "Asked to end: closing the window", 5000)) << Errors();
      game.Signal(SIGTERM);
    }
    EXPECT_EQ(game.WaitForExit(10000), c.status) << Errors();
    const std::string log = Log();
    for (const std::string& text : c.expected) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    for (const std::string& text : c.unexpected) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
  }
}

TEST_F(RunTest, ASecondCopySaysTheFirstIsRunningAndLeaves) {
  TGameProcess first(folders_.PathOf("program/game"), {"options=headlessquitafterms=0"}, folders_.PathOf("first.txt"),
                     folders_.Path());
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitForText(LogPath(), "Running without a window", 5000)) << ReadTestFile(folders_.PathOf("first.txt"));
  TGameProcess second(folders_.PathOf("program/game"), {}, folders_.PathOf("second.txt"), folders_.Path());
  EXPECT_EQ(second.WaitForExit(5000), 0);
  EXPECT_NE(ReadTestFile(folders_.PathOf("second.txt")).find("Tinmarquee is already running\n"), std::string::npos)
      << ReadTestFile(folders_.PathOf("second.txt"));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(5000), 0);
  EXPECT_NE(Log().find("QuitGame: the window was closed"), std::string::npos);
}

}  // namespace
}  // namespace TS50
