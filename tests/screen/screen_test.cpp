// What the real program's window puts on an X screen: the game starts under a private Xvfb, draws a
// frame of known colours, and the test reads the server's screen dump until the frame shows. The program
// folder is the test's own: the executable linked beside a tiny assets folder whose scripts draw the frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/image_writer.h"
#include "tests/support/x_screen_reader.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

extern "C" char** environ;

// The game's drawing area, which the frame fills.
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;

// The frame's quarters: red, green / blue, white.
uint32_t FrameColour(int x, int y) {
  if (y < kFrameHeight / 2) return x < kFrameWidth / 2 ? 0xff0000 : 0x00ff00;
  return x < kFrameWidth / 2 ? 0x0000ff : 0xffffff;
}

std::string FramePng() {
  std::vector<uint32_t> argb(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) argb[static_cast<size_t>(y) * kFrameWidth + x] = 0xff000000 | FrameColour(x, y);
  }
  return EncodeRgbaPng(kFrameWidth, kFrameHeight, argb);
}

constexpr char kSettings[] =
    "<?xml version=\"1.0\"?>\n<settings>\n  <audiosink>null</audiosink>\n  <quitafterms>0</quitafterms>\n"
    "</settings>\n";

// The close request (a signal) quits; calls made into the game wait in gCommandQueue for the loop.
constexpr char kGlobals[] =
    "function PostGameMessage(message)\n  if message == 'exitgame' then QuitGame('the window was closed') end\nend\n"
    "function ProcessGame()\nend\n";
constexpr char kMainLoop[] =
    "return function()\n  MakeDialog { Bitmap { name = 'frame', image = 'frame.png' } }\n  while true do\n"
    "    while #gCommandQueue > 0 do table.remove(gCommandQueue, 1)() end\n    coroutine.yield()\n  end\nend\n";

// Where the frame lands on the screen: its top-left corner and its scale.
struct TPlacement {
  int left;
  int top;
  double scale;
};

// Points of the frame well inside its quarters: by each outer corner and in each quarter's middle. The
// middle of the frame is left out, where the pointer starts.
std::vector<std::pair<int, int>> FramePoints() {
  constexpr int kInset = 8;
  std::vector<std::pair<int, int>> points;
  for (const int x : {kInset, kFrameWidth / 4, kFrameWidth * 3 / 4, kFrameWidth - 1 - kInset}) {
    for (const int y : {kInset, kFrameHeight / 4, kFrameHeight * 3 / 4, kFrameHeight - 1 - kInset}) {
      points.emplace_back(x, y);
    }
  }
  return points;
}

// The points of the screen that differ from what the placed frame shows there, described; empty when
// the screen shows the frame.
std::string Differences(const TXScreen& screen, const TPlacement& placement,
                        const std::vector<std::pair<int, int>>& blackPoints) {
  std::ostringstream differences;
  const auto check = [&](int x, int y, uint32_t expected) {
    const uint32_t seen = x >= 0 && y >= 0 && x < screen.width && y < screen.height ? screen.At(x, y) : ~0u;
    if (seen != expected) {
      differences << std::hex << "(" << std::dec << x << ", " << y << ") is " << std::hex << seen << ", not "
                  << expected << std::dec << "\n";
    }
  };
  for (const auto& [x, y] : FramePoints()) {
    check(placement.left + static_cast<int>(x * placement.scale), placement.top + static_cast<int>(y * placement.scale),
          FrameColour(x, y));
  }
  for (const auto& [x, y] : blackPoints) check(x, y, 0);
  return differences.str();
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    const fs::path program = folders_.PathOf("program");
    fs::create_directories(program / "assets/scripts");
    std::error_code error;
    fs::create_hard_link(GAME_EXECUTABLE, program / "game", error);
    if (error) fs::copy_file(GAME_EXECUTABLE, program / "game");
    WriteTestFile((program / "assets/settings.xml").string(), kSettings);
    WriteTestFile((program / "assets/scripts/globals.lua").string(), kGlobals);
    WriteTestFile((program / "assets/scripts/mainloop.lua").string(), kMainLoop);
    WriteTestFile((program / "assets/frame.png").string(), FramePng());
    fs::create_directories(folders_.PathOf("screen"));
  }

  // RunOnce; a server that could not start (another test's server took its display number meanwhile) is
  // tried again.
  std::string RunUntilShown(const std::string& screenSize, const std::string& options, const TPlacement& placement,
                            const std::vector<std::pair<int, int>>& blackPoints) {
    std::string differences;
    for (int attempt = 0; attempt < 3; ++attempt) {
      differences = RunOnce(screenSize, options, placement, blackPoints);
      if (Output().find("Xvfb failed to start") == std::string::npos) break;
    }
    return differences;
  }

  // Runs the game with the options on an X screen of that size ("1024x768") until the screen shows the
  // frame as placed, or the game ends by itself; then closes it. The differences the last look found.
  std::string RunOnce(const std::string& screenSize, const std::string& options, const TPlacement& placement,
                      const std::vector<std::pair<int, int>>& blackPoints) {
    const std::string pidFile = folders_.PathOf("game.pid");
    fs::remove(pidFile);
    fs::remove(XvfbScreenFile(folders_.PathOf("screen")));
    // The shell writes its process id, which the game then takes over, so that the test can close the
    // game itself rather than the server's wrapper.
    std::vector<std::string> words = {
        "env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s",
        "-screen 0 " + screenSize + "x24 -fbdir " + folders_.PathOf("screen"), "sh", "-c",
        "echo $$ >\"$0\" && exec \"$1\" --multiple \"$2\"", pidFile, folders_.PathOf("program/game"),
        "options=" + options};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, folders_.PathOf("output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t wrapper = -1;
    const int spawned = posix_spawnp(&wrapper, "env", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "xvfb-run could not be started";

    // A bound on a run that hangs; whether the frame shows decides the result.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string differences = "the screen was never read";
    bool exited = false;
    while (!exited && std::chrono::steady_clock::now() < giveUp) {
      exited = waitpid(wrapper, &status_, WNOHANG) == wrapper;
      TXScreen screen;
      std::string error;
      if (ReadXwdScreen(XvfbScreenFile(folders_.PathOf("screen")), &screen, &error)) {
        differences = Differences(screen, placement, blackPoints);
        if (differences.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!exited) {
      const pid_t game = std::atoi(ReadTestFile(pidFile).c_str());
      if (game > 0) kill(game, SIGTERM);
      const auto closeLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(wrapper, &status_, WNOHANG) != wrapper) {
        if (std::chrono::steady_clock::now() > closeLimit && game > 0) kill(game, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return differences;
  }

  int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  std::string Output() const { return ReadTestFile(folders_.PathOf("output.txt")); }

  TTempDataFolders folders_;
  int status_ = 0;
};

TEST_F(ScreenTest, TheWholeFrameReachesTheScreenWindowedAndFullScreen) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    std::printf("xvfb-run is not installed: the screen test is skipped\n");
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  struct TCase {
    const char* name;
    const char* screen;
    const char* options;
    TPlacement placement;
    std::vector<std::pair<int, int>> blackPoints;  // of the window, outside the frame
  } const cases[] = {
      // The game's size does not fit a window on this screen, so the window fills it.
      {"windowed on a screen of the game's size", "1024x768", "fullscreen=0", {0, 0, 1.0}, {}},
      {"windowed on a larger screen", "1280x1024", "fullscreen=0", {128, 128, 1.0}, {}},
      // The desktop's shape is taller: the frame is scaled to its width, with bars above and below.
      {"full screen on a larger screen", "1280x1024", "fullscreen=1", {0, 32, 1.25}, {{8, 8}, {1271, 1015}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunUntilShown(c.screen, c.options, c.placement, c.blackPoints), "") << Output();
    EXPECT_EQ(ExitStatus(), 0) << Output();
    EXPECT_NE(Output().find("Running in a window"), std::string::npos) << Output();
  }
}

}  // namespace
}  // namespace TS50
