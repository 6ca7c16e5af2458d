// What the real program's window puts on an X screen: the game starts under a private Xvfb, draws a
// frame of known colours, and the test reads the server's screen dump until the frame shows. The program
// folder is the test's own: the executable linked beside a tiny assets folder whose scripts draw the frame.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"
#include "tests/support/image_writer.h"
#include "tests/support/xvfb_server.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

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
// The display options "fullscreen" and "letterbox" (1 unless given) are set as the options dialog sets
// them; the profile keeps them from run to run.
constexpr char kMainLoop[] =
    "return function()\n"
    "  if (GetConfig('fullscreen', '1') == '1') ~= IsFullScreen() then ToggleFullScreen() end\n"
    "  if (GetConfig('letterbox', '1') == '1') ~= IsLetterbox() then ToggleLetterbox() end\n"
    "  MakeDialog { Bitmap { name = 'frame', image = 'frame.png' } }\n  while true do\n"
    "    while #gCommandQueue > 0 do table.remove(gCommandQueue, 1)() end\n    coroutine.yield()\n  end\nend\n";

// Where the frame lands on the screen: its top-left corner and its scale across and down.
struct TPlacement {
  double left;
  double top;
  double scaleX;
  double scaleY;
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
    check(static_cast<int>(placement.left + x * placement.scaleX), static_cast<int>(placement.top + y * placement.scaleY),
          FrameColour(x, y));
  }
  for (const auto& [x, y] : blackPoints) check(x, y, 0);
  return differences.str();
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbInstalled()) {
      std::printf("Xvfb is not installed: the screen test is skipped\n");
      GTEST_SKIP() << "Xvfb is not installed";
    }
  }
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
  }

  // Runs the game with the options on an X screen of that size ("1024x768") until the screen shows the
  // frame as placed, or the game ends by itself; then closes it. The differences the last look found;
  // the screen that look read goes to *shown when asked for.
  std::string RunUntilShown(const std::string& screenSize, const std::string& options, const TPlacement& placement,
                            const std::vector<std::pair<int, int>>& blackPoints, TXScreen* shown = nullptr) {
    TXvfbServer server(screenSize, folders_.PathOf("screen"));
    if (!server.Started()) return "Xvfb did not start: " + server.Errors();
    TGameProcess game(folders_.PathOf("program/game"), {"--multiple", "options=" + options},
                      folders_.PathOf("errors.txt"), folders_.Path(), server.Display());
    if (!game.Started()) return "the game could not be started";
    // A bound on a run that hangs; whether the frame shows decides the result.
    constexpr int kLooks = 1200;
    std::string differences = "the screen was never read";
    for (int look = 0; look < kLooks && !game.Exited(); ++look) {
      status_ = game.WaitForExit(100);
      TXScreen screen;
      std::string error;
      if (server.ReadScreen(&screen, &error)) {
        differences = Differences(screen, placement, blackPoints);
        if (differences.empty()) {
          // The picture as it stays, once a frame or two more have been presented.
          status_ = game.WaitForExit(500);
          if (shown != nullptr && !server.ReadScreen(shown, &error)) differences = "the screen could not be read again";
          break;
        }
      }
    }
    if (!game.Exited()) {
      game.Signal(SIGTERM);
      status_ = game.WaitForExit(30000);
    }
    return differences;
  }

  std::string Output() const { return ReadTestFile(folders_.PathOf("errors.txt")); }

  TTempDataFolders folders_;
  int status_ = -1;  // the game's exit status, -1 while it runs or when it did not end normally
};

TEST_F(ScreenTest, TheWholeFrameReachesTheScreenWindowedAndFullScreen) {
  struct TCase {
    const char* name;
    const char* screen;
    const char* options;
    TPlacement placement;
    std::vector<std::pair<int, int>> blackPoints;  // of the window, outside the frame
    const char* display;                           // the mode the log names
  } const cases[] = {
      // The game's size does not fit a window on this screen, so the window fills it.
      {"windowed on a screen of the game's size", "1024x768", "fullscreen=0", {0, 0, 1.0, 1.0}, {},
       "Display: full screen, 1024 x 768"},
      {"windowed on a larger screen", "1280x1024", "fullscreen=0", {128, 128, 1.0, 1.0}, {},
       "Display: a window of 1024 x 768"},
      // The desktop's shape is taller: the frame is scaled to its width, with bars above and below.
      {"full screen on a larger screen", "1280x1024", "fullscreen=1", {0, 31.26, 1.25, 1.2503}, {{8, 8}, {1271, 1015}},
       "Display: full screen, 1024 x 768"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunUntilShown(c.screen, c.options, c.placement, c.blackPoints), "") << Output();
    EXPECT_EQ(status_, 0) << Output();
    EXPECT_NE(Output().find("Running on a display"), std::string::npos) << Output();
    EXPECT_NE(Output().find(c.display), std::string::npos) << Output();
  }
}

// Pixels of two screens that differ by more than a little in some channel: scaling filters may round
// differently, and differ where the frame's colours meet. *where describes the first and last of them.
int DifferingPixels(const TXScreen& a, const TXScreen& b, std::string* where) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  constexpr int kTolerance = 8;
  int differing = 0;
  std::ostringstream places;
  size_t last = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int difference = static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF);
      if (std::abs(difference) > kTolerance) {
        if (differing++ == 0) places << "first at (" << i % a.width << ", " << i / a.width << ")";
        last = i;
        break;
      }
    }
  }
  if (differing > 0) places << ", last at (" << last % a.width << ", " << last / a.width << ")";
  *where = places.str();
  return differing;
}

// Both present paths show the same picture, windowed and full screen, letterboxed or stretched to fill
// the screen; "auto" takes the window's surface where SDL's renderer draws in software, as under Xvfb.
TEST_F(ScreenTest, BothPresentPathsShowTheSamePicture) {
  struct TCase {
    const char* name;
    const char* screen;
    const char* options;
    TPlacement placement;
    std::vector<std::pair<int, int>> blackPoints;
  } const cases[] = {
      {"windowed", "1280x1024", "fullscreen=0", {128, 128, 1.0, 1.0}, {}},
      // The back buffer has the desktop's shape, the frame centred in it: bars above and below.
      {"full screen, letterboxed", "1280x1024", "fullscreen=1&letterbox=1", {0, 31.26, 1.25, 1.2503},
       {{8, 8}, {1271, 1015}}},
      // The game's own shape stretched over the whole screen, as a display mode of its size would show it.
      {"full screen, stretched", "1280x1024", "fullscreen=1&letterbox=0", {0, 0, 1.25, 1024.0 / 768.0}, {}},
      {"full screen, stretched on a wide screen", "1600x900", "fullscreen=1&letterbox=0",
       {0, 0, 1600.0 / 1024.0, 900.0 / 768.0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXScreen surface;
    EXPECT_EQ(RunUntilShown(c.screen, std::string(c.options) + "&presentpath=surface", c.placement, c.blackPoints,
                            &surface),
              "")
        << Output();
    EXPECT_NE(Output().find("Presenting through the window's surface, scaled by the drawing threads, as the setting "
                            "asks"),
              std::string::npos)
        << Output();
    TXScreen renderer;
    EXPECT_EQ(RunUntilShown(c.screen, std::string(c.options) + "&presentpath=renderer", c.placement, c.blackPoints,
                            &renderer),
              "")
        << Output();
    EXPECT_NE(Output().find("Presenting through SDL's renderer"), std::string::npos) << Output();
    // Only where the quarters meet may the filters disagree: a few rows and columns.
    std::string where;
    EXPECT_LT(DifferingPixels(surface, renderer, &where), surface.width * 8 + surface.height * 8) << where;
  }
  TXScreen automatic;
  EXPECT_EQ(RunUntilShown("1280x1024", "fullscreen=1&presentpath=auto", cases[1].placement, cases[1].blackPoints,
                          &automatic),
            "")
      << Output();
  EXPECT_NE(Output().find("Presenting through the window's surface, scaled by the drawing threads, as SDL's "
                          "renderer"),
            std::string::npos)
      << Output();
}

}  // namespace
}  // namespace TS50
