// The real executable, run on a program folder of the test's own (a link to the program beside a copy of
// the assembled assets folder, with a test settings file), with private data folders: headless, and
// windowed under an X server of the test's own, whose screen the test reads.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch/end_watchdog.h"
#include "sys/os/termination.h"
#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"
#include "tests/support/guide_run.h"
#include "tests/support/lua_nests.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/x_close_request.h"
#include "tests/support/xvfb_server.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// The main script quits after this long; runs end by themselves, with no time limit to meet a start that a
// busy machine makes slow (a run about the limit gives its own). Sound goes to the null output, so a
// machine with a sound card stays quiet.
constexpr char kSettings[] =
    "<?xml version=\"1.0\"?>\n<settings>\n  <quitafterms>300</quitafterms>\n  <audiosink>null</audiosink>\n"
    "  <headlessquitafterms>0</headlessquitafterms>\n</settings>\n";

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    const fs::path program = folders_.PathOf("program");
    fs::create_directories(program);
    std::error_code error;
    fs::create_hard_link(GAME_EXECUTABLE, program / "game", error);
    if (error) fs::copy_file(GAME_EXECUTABLE, program / "game");
    CopyAssembledAssets();
    WriteTestFile((program / "assets/settings.xml").string(), kSettings);
  }

  void UseProjectSettings() {
    fs::copy_file(fs::path(SDK_SOURCE_DIR) / "assets/settings.xml", Assets() / "settings.xml",
                  fs::copy_options::overwrite_existing);
  }

  // The build tree's assets folder, its links to the source tree followed, so that a test may change it.
  void CopyAssembledAssets() {
    fs::remove_all(Assets());
    fs::copy(SAMPLE_ASSETS_DIR, Assets(), fs::copy_options::recursive);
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

  // The game on the server's display, sound to the null output and `options` after it ("&fullscreen=1"),
  // once it shows the workshop; null (the test has failed) when it never does.
  std::unique_ptr<TGameProcess> StartInTheWorkshop(const TXvfbServer& server, const std::string& options = "") {
    const std::vector<std::string> arguments = {"--multiple", "options=audiosink=null" + options};
    auto game = std::make_unique<TGameProcess>(folders_.PathOf("program/game"), arguments,
                                               folders_.PathOf("errors.txt"), folders_.Path(), server.Display());
    if (WaitForText(LogPath(), "Room shown: workshop", 120000)) return game;
    ADD_FAILURE() << "the workshop was never shown\n" << Errors();
    return nullptr;
  }

  // As a player's SIGTERM ends it: in order, with status 0.
  void EndInOrder(TGameProcess& game) {
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(30000), 0) << Errors();
  }

  // The number of frames the main script reports having run before it quit, and the milliseconds of its
  // timer they took; -1 when it did not quit.
  int FramesRun() const { return QuitReport(0); }
  int MillisecondsRun() const { return QuitReport(1); }

  TTempDataFolders folders_;

 private:
  int QuitReport(int field) const {
    const std::string log = Log();
    const std::string mark = "QuitGame: quitafterms reached after ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return -1;
    int frames = -1;
    int milliseconds = -1;
    std::sscanf(log.c_str() + at + mark.size(), "%d frames in %d ms", &frames, &milliseconds);
    return field == 0 ? frames : milliseconds;
  }
};

// As a player starts it without a display: on the project's own settings, and with the README's example.
// The main script's rule ends each run, the workshop having been shown; sound played through the null
// output, every voice ended by the time the process did (the leak checker is on), and nothing in the log
// tells of anything amiss.
TEST_F(RunTest, HeadlessRunsOfTheProjectSettingsEndByTheScriptsRule) {
  constexpr int kProjectLimitMs = 5000;  // assets/settings.xml's "headlessquitafterms"
  struct TCase {
    const char* name;
    std::string arguments;
    int quitAfterMs;  // the main script's rule
    bool ruleIsTheLimit;
  } const cases[] = {
      // Nobody can close a game without a window: "headlessquitafterms" ends it.
      {"the project's settings", "", kProjectLimitMs, true},
      {"the README's example", "options=quitafterms=3000", 3000, false},
  };
  UseProjectSettings();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The project's limit comes from its settings; a longer one, where a slow start met it, from the
    // command line (the script's rule with it, when that is the limit).
    int quitAfterMs = c.quitAfterMs;
    std::string log;
    int status = -1;
    WithLongerLimitsWhileTheyMeetTheStart(kProjectLimitMs, [&](int limitMs) {
      fs::remove_all(folders_.PathOf("data"));
      const std::string longer =
          limitMs != kProjectLimitMs ? " options=headlessquitafterms=" + std::to_string(limitMs) : "";
      status = Run("env -u DISPLAY -u WAYLAND_DISPLAY", c.arguments + longer);
      log = Log();
      if (c.ruleIsTheLimit) quitAfterMs = limitMs;
      return MillisecondsRun() < 0 && log.find("time limit of") != std::string::npos;
    });
    ASSERT_EQ(status, 0) << Output();
    EXPECT_NE(log.find("Tinmarquee, version 1.0.0.0."), std::string::npos) << log;
    EXPECT_NE(log.find("Running without a window"), std::string::npos) << log;
    EXPECT_NE(log.find("Sound output: null"), std::string::npos) << log;
    EXPECT_NE(log.find("Room shown: workshop"), std::string::npos) << log;
    EXPECT_GE(MillisecondsRun(), quitAfterMs) << log;
    EXPECT_GE(FramesRun(), 2) << log;
    EXPECT_EQ(LogComplaints(log), std::vector<std::string>());
    EXPECT_EQ(log.find("Lua error"), std::string::npos);
    EXPECT_EQ(log.find("DX Error"), std::string::npos);
  }
}

// A picture of the assembled assets folder, 8-bit RGBA.
struct TPicture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgba;

  const png_byte* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  uint32_t Rgb(int x, int y) const { return uint32_t{At(x, y)[0]} << 16 | uint32_t{At(x, y)[1]} << 8 | At(x, y)[2]; }
  // Opaque, and so is every pixel within `margin` of it: what lies under it never shows.
  bool OpaqueAround(int x, int y, int margin) const {
    for (int v = y - margin; v <= y + margin; ++v) {
      for (int u = x - margin; u <= x + margin; ++u) {
        if (u < 0 || v < 0 || u >= width || v >= height || At(u, v)[3] != 255) return false;
      }
    }
    return true;
  }
};

bool ReadPicture(const std::string& path, TPicture* picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  picture->width = static_cast<int>(png.width);
  picture->height = static_cast<int>(png.height);
  picture->rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

// The value of an attribute of an XML element's text; empty when it has none.
std::string Attribute(const std::string& element, const std::string& name) {
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

// Where a layout file puts its items: name -> top-left corner.
std::map<std::string, std::pair<int, int>> LayoutPlaces(const std::string& layout) {
  std::map<std::string, std::pair<int, int>> places;
  for (size_t at = layout.find("<item "); at != std::string::npos; at = layout.find("<item ", at + 1)) {
    const std::string element = layout.substr(at, layout.find('>', at) - at);
    places[Attribute(element, "name")] = {std::atoi(Attribute(element, "x").c_str()),
                                          std::atoi(Attribute(element, "y").c_str())};
  }
  return places;
}

bool ColoursClose(uint32_t a, uint32_t b, int tolerance) {
  for (const int shift : {0, 8, 16}) {
    const int difference = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (std::abs(difference) > tolerance) return false;
  }
  return true;
}

// An item of the workshop whose picture the screen must show where the layout puts it, checked over a
// part of the picture (its own coordinates) that no other item covers and nothing moves over.
struct TItemShown {
  const char* item;
  const char* picture;
  int left, top, right, bottom;
};
const TItemShown kWorkshopItems[] = {
    // The wall left of the note and the safe, and the floor between the safe and the gem.
    {"background", "images/background.png", 8, 8, 56, 280},
    {"background", "images/background.png", 100, 570, 400, 660},
    // The safe's door above and below its dial (an item of its own, which turns).
    {"safe", "images/workshop/safe.png", 24, 12, 232, 60},
    {"safe", "images/workshop/safe.png", 24, 200, 232, 240},
    // The lever's foot (its stick swings when pulled).
    {"lever", "images/items/lever.png", 12, 100, 52, 120},
    // The gem (it glows only under the pointer, which starts in the middle of the screen).
    {"gem", "images/items/gem.png", 16, 16, 48, 48},
};
// The sky scrolls behind the window's four panes: their middles, from the sky item's corner.
constexpr std::pair<int, int> kSkyPoints[] = {{50, 50}, {190, 50}, {50, 210}, {190, 210}};
// Colours of the screen may stray this far from the picture's, channel by channel.
constexpr int kTolerance = 2;

// What differs between the screen and the workshop as its layout and pictures say it looks; empty when
// they agree. `looked` counts the points compared.
std::string WorkshopDifferences(const TXScreen& screen, const fs::path& assets, int* looked) {
  std::ostringstream differences;
  *looked = 0;
  const auto places = LayoutPlaces(ReadTestFile((assets / "layouts/workshop.xml").string()));
  const auto place = [&](const std::string& item) {
    const auto found = places.find(item);
    if (found == places.end()) differences << "the layout has no item " << item << "\n";
    return found == places.end() ? std::pair<int, int>{-100000, -100000} : found->second;
  };
  const auto seen = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < screen.width && y < screen.height ? screen.At(x, y) : ~0u;
  };
  for (const TItemShown& shown : kWorkshopItems) {
    TPicture picture;
    if (!ReadPicture((assets / shown.picture).string(), &picture)) {
      differences << shown.picture << " cannot be read\n";
      continue;
    }
    const auto [left, top] = place(shown.item);
    for (int y = shown.top; y <= shown.bottom; y += 4) {
      for (int x = shown.left; x <= shown.right; x += 4) {
        if (!picture.OpaqueAround(x, y, 2)) continue;
        ++*looked;
        const uint32_t expected = picture.Rgb(x, y);
        const uint32_t found = seen(left + x, top + y);
        if (!ColoursClose(found, expected, kTolerance)) {
          differences << std::hex << shown.item << " at (" << std::dec << left + x << ", " << top + y << ") is "
                      << std::hex << found << ", not " << expected << std::dec << "\n";
        }
      }
    }
  }
  // Sky-coloured: near some colour of the sky's picture, which the screen shows scrolled and stretched.
  // A pixel drawn between four of the picture's lies, channel by channel, within two steps between
  // neighbours of any of them.
  TPicture sky;
  if (!ReadPicture((assets / "images/sky.png").string(), &sky)) differences << "images/sky.png cannot be read\n";
  std::set<uint32_t> skyColours;
  int largestStep = 0;
  for (int y = 0; y < sky.height; ++y) {
    for (int x = 0; x < sky.width; ++x) {
      skyColours.insert(sky.Rgb(x, y));
      const auto step = [&](int u, int v, int channel) {
        return std::abs(sky.At(x, y)[channel] - sky.At(u, v)[channel]);
      };
      for (int channel = 0; channel < 3; ++channel) {
        if (x + 1 < sky.width) largestStep = std::max(largestStep, step(x + 1, y, channel));
        if (y + 1 < sky.height) largestStep = std::max(largestStep, step(x, y + 1, channel));
      }
    }
  }
  const auto [skyLeft, skyTop] = place("sky");
  for (const auto& [x, y] : kSkyPoints) {
    ++*looked;
    const uint32_t found = seen(skyLeft + x, skyTop + y);
    const bool skyColoured = std::any_of(skyColours.begin(), skyColours.end(),
                                         [&](uint32_t colour) { return ColoursClose(found, colour, 2 * largestStep); });
    if (!skyColoured) {
      differences << "the sky at (" << std::dec << skyLeft + x << ", " << skyTop + y << ") is " << std::hex << found
                  << std::dec << ", no colour of the sky\n";
    }
  }
  // The room fills the screen: hardly a pixel of it is black.
  size_t black = 0;
  for (const uint32_t pixel : screen.rgb) black += pixel == 0;
  if (black * 100 > screen.rgb.size()) differences << black << " pixels are black\n";
  return differences.str();
}

// A player's first start where there is a display: full screen, which on a screen of the game's size
// shows the game's 1024 x 768 unscaled. Once the scripts say the workshop is up, the screen shows its
// items at their places in their pictures' colours. SIGTERM is the request to close: the scripts answer it
// with their quit question, which nobody answers here, and the game shuts down in order after the grace
// period.
TEST_F(RunTest, WindowedFirstStartShowsTheWorkshopAndEndsInOrderOnSigterm) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  // The project's settings; sound to the null output (from the command line, as a player would ask for
  // it), so a machine with a sound card stays quiet.
  UseProjectSettings();
  const std::string frame = folders_.PathOf("first.png");
  TXvfbServer server("1024x768", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  TGameProcess game(folders_.PathOf("program/game"),
                    {"--multiple", "options=audiosink=null&firstframefile=" + frame},
                    folders_.PathOf("errors.txt"), folders_.Path(), server.Display());
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(WaitForText(LogPath(), "Room shown: workshop", 120000)) << Errors();
  // The server's dump follows what the game presents a moment later: look until it agrees, or give up.
  std::string differences = "the screen was never read";
  int looked = 0;
  for (int look = 0; look < 600 && !differences.empty(); ++look) {
    TXScreen screen;
    std::string error;
    if (server.ReadScreen(&screen, &error)) {
      differences = screen.width == 1024 && screen.height == 768 ? WorkshopDifferences(screen, Assets(), &looked)
                                                                  : "the screen is not 1024 x 768";
    } else {
      differences = error;
    }
    if (!differences.empty()) game.WaitForExit(100);
  }
  EXPECT_EQ(differences, "");
  EXPECT_GE(looked, 100);

  game.Signal(SIGTERM);
  EXPECT_EQ(game.WaitForExit(30000), 0) << Errors();
  const std::string log = Log();
  EXPECT_NE(log.find("Display: full screen, 1024 x 768"), std::string::npos) << log;
  EXPECT_EQ(log.find("Display: a window"), std::string::npos) << log;
  EXPECT_NE(log.find("Sound output: null"), std::string::npos) << log;
  EXPECT_NE(log.find("Quit question shown"), std::string::npos) << log;
  EXPECT_NE(log.find("Still running 2000 ms after the request to end: shutting down"), std::string::npos) << log;
  EXPECT_EQ(LogComplaints(log), std::vector<std::string>());
  // The first frame, saved as asked, is the size of the game.
  EXPECT_NE(log.find("First frame saved to " + frame), std::string::npos) << log;
  TPicture first;
  ASSERT_TRUE(ReadPicture(frame, &first));
  EXPECT_EQ(first.width, 1024);
  EXPECT_EQ(first.height, 768);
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
    bool logged = true;  // false: the game stops before it knows its log, which standard error then has alone
    // Rows whose own event ends the run wait for it without a time limit (0), which a slow start could
    // meet first; the rows about the limit are tried again with one four times as long when it did.
    int limitMs = 0;
  } const cases[] = {
      {"missing assets folder", [](const fs::path& assets) { fs::remove_all(assets); },
       {"The assets folder " + Assets().string() + " is missing: the game cannot start"}, 1, false},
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
        "\tscripts/mainloop.lua:4: in function <scripts/mainloop.lua:1>",
        "The main script ended with an error: the game cannot go on"},
       1},
      // The limit asks for the end first; the script's own error after it is still the game's failure.
      {"runtime error after the limit asked to end",
       [](const fs::path& assets) {
         WriteTestFile((assets / "scripts/globals.lua").string(),
                       "gApplication = {}\nfunction PostGameMessage(message)\n"
                       "  if message == 'exitgame' then askedToEnd = true end\nend\n");
         WriteTestFile((assets / "scripts/mainloop.lua").string(),
                       "return function()\n  while not askedToEnd do WaitForMessage(50) end\n  local level = nil\n"
                       "  return level.name\nend\n");
       },
       {"The headless time limit of ",
        "Lua error: scripts/mainloop.lua:4: attempt to index local 'level' (a nil value)",
        "The main script ended with an error: the game cannot go on"},
       1, true, 3000},
      {"endless loop",
       [](const fs::path& assets) {
         WriteTestFile((assets / "scripts/mainloop.lua").string(), "return function()\n  while true do end\nend\n");
       },
       {"Lua error: scripts/mainloop.lua:2: interrupted\nstack traceback:\n"
        "\tscripts/mainloop.lua:2: in function <scripts/mainloop.lua:1>",
        "QuitGame: the window was closed"},
       0, true, 3000},
      // Without its settings the game would run under another identity: it does not start.
      {"malformed settings",
       [](const fs::path& assets) { WriteTestFile((assets / "settings.xml").string(), "<settings><quitafterms>"); },
       {"Settings file ::assets/settings.xml is not well-formed XML: ", "The game cannot start without its settings"},
       1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CopyAssembledAssets();
    c.breakGame(Assets());
    std::string log;
    int status = -1;
    WithLongerLimitsWhileTheyMeetTheStart(c.limitMs, [&](int limitMs) {
      fs::remove(LogPath());
      status = Run("env -u DISPLAY -u WAYLAND_DISPLAY", "options=headlessquitafterms=" + std::to_string(limitMs), 120);
      log = Log();
      return c.limitMs != 0 && log.find("was stopped by the request to end") != std::string::npos;
    });
    ASSERT_EQ(status, c.status) << Output();
    const std::string errors = Errors();
    EXPECT_EQ(errors.find("Debug log: " + LogPath()) != std::string::npos, c.logged) << errors;
    for (const std::string& text : c.expected) {
      EXPECT_NE(errors.find(text), std::string::npos) << text << "\n--- standard error:\n" << errors;
      if (c.logged) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n--- log:\n" << log;
      }
    }
  }
}

// A game maker's own small game: a title screen (a picture, a title, a button) shown for "showms"
// milliseconds, then QuitGame. Each case breaks it one way.
const std::map<std::string, std::string> kMakersGame = {
    {"scripts/globals.lua",
     "gApplication = {}\n"
     "function PostGameMessage(message)\n"
     "  if message == 'exitgame' then QuitGame('the window was closed') end\n"
     "end\n"
     "function ProcessGame() end\n"},
    {"scripts/mainloop.lua",
     "return function()\n"
     "  PushModal('title')\n"
     "  ReadFile('dialogs/title.lua')\n"
     "  Pause(tonumber(GetConfig('showms', '300')))\n"
     "  QuitGame('title shown')\n"
     "end\n"},
    {"dialogs/title.lua",
     "MakeDialog {\n"
     "  Bitmap {\n"
     "    name = 'background',\n"
     "    image = 'images/background.png',\n"
     "    Text { name = 'title', x = kCenter, y = 100, w = 900, h = 110, label = '#TITLE',\n"
     "           font = { '__DEFAULT', 100, Color(255, 255, 0) }, flags = kHAlignCenter },\n"
     "    Button { name = 'play', x = kCenter, y = 400,\n"
     "             graphics = { 'images/ui/button_normal.png', 'images/ui/button_pressed.png' } },\n"
     "  },\n"
     "}\n"},
};

// The maker's game with `from` replaced by `to` in one of its files.
std::map<std::string, std::string> BrokenMakersGame(const std::string& file, const std::string& from,
                                                    const std::string& to) {
  std::map<std::string, std::string> files = kMakersGame;
  std::string& text = files[file];
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return files;
}

// The files with one more (or one replaced).
std::map<std::string, std::string> With(std::map<std::string, std::string> files, const std::string& file,
                                        const std::string& text) {
  files[file] = text;
  return files;
}

// The maker's title waits for a batch of its pictures first, as the guide's pattern has it.
std::map<std::string, std::string> WaitingForABatch(const std::string& file, const std::string& table) {
  const std::string load = "  Load('" + file + "', '" + table + "')\n  while not IsBatchLoaded('" + file + "', '" +
                           table + "') do Pause(16) end\n";
  return BrokenMakersGame("scripts/mainloop.lua", "  PushModal('title')", load + "  PushModal('title')");
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Whether the screen shows the title's yellow letters above the button's picture, each where the dialog
// places it.
bool ShowsTitleAndButton(const TXScreen& screen, const fs::path& assets) {
  size_t yellow = 0;
  for (int y = 100; y < 210; ++y) {
    for (int x = 62; x < 962; ++x) yellow += ColoursClose(screen.At(x, y), 0xffff00, 8);
  }
  TPicture button;
  if (!ReadPicture((assets / "images/ui/button_normal.png").string(), &button)) return false;
  const int left = (1024 - button.width) / 2;
  const int cx = button.width / 2;
  const int cy = button.height / 2;
  return yellow > 200 && button.OpaqueAround(cx, cy, 2) && ColoursClose(screen.At(left + cx, 400 + cy), button.Rgb(cx, cy), 2);
}

// The failure notice: white letters on black over the whole screen.
bool ShowsFailureNotice(const TXScreen& screen) {
  size_t black = 0;
  size_t white = 0;
  for (const uint32_t pixel : screen.rgb) {
    black += pixel == 0;
    white += ColoursClose(pixel, 0xffffff, 8);
  }
  return black * 10 > screen.rgb.size() * 8 && white > 100;
}

// A game maker's mistakes, headless and on a display: each run ends by itself (or at the person's close
// request where a window shows the failure), with the exit status of its kind, and says on standard error
// what went wrong and where. An error that ends the main script is a failure (status 1); a missing
// picture, sound or a misspelt key costs only itself.
TEST_F(RunTest, AMakersMistakesSayWhereAndNeverLeaveADeadWindow) {
  const std::string failure = "The main script ended with an error: the game cannot go on";
  struct TCase {
    const char* name;
    std::map<std::string, std::string> files;
    int status;
    std::vector<std::string> expected;  // on standard error
    bool closeRequest = false;          // the run is ended by a close request once the game is up
    bool titleShown = false;            // on a display: the title and the button are drawn
    std::string once = "";              // on standard error exactly once
  };
  const std::string noMainFunction = "The main script scripts/mainloop.lua did not run: the game cannot start";
  const std::vector<TCase> cases = {
      {"dialog syntax error",
       BrokenMakersGame("dialogs/title.lua", "label = '#TITLE',", "label = '#TITLE'"),
       1,
       {"dialogs/title.lua:6: '}' expected (to close '{' at line 5) near 'font'", failure}},
      {"missing config key",
       BrokenMakersGame("scripts/mainloop.lua", "tonumber(GetConfig('showms', '300'))", "tonumber(GetConfig('goal')) + 0"),
       1,
       {"scripts/mainloop.lua:4: attempt to perform arithmetic on a nil value", failure}},
      // ProcessGame runs inside the main script's wait, as a button's command does.
      {"error in a command",
       BrokenMakersGame("scripts/globals.lua", "function ProcessGame() end",
                        "function ProcessGame()\n  StartLevel()\nend"),
       0,
       {"Lua error: scripts/globals.lua:6: attempt to call global 'StartLevel' (a nil value)\nstack traceback:\n"
        "\tscripts/globals.lua:6: in function"}},
      {"DoModal of a missing file from a command",
       BrokenMakersGame("scripts/globals.lua", "function ProcessGame() end",
                        "function ProcessGame()\n  if not opened then opened = true DoModal('dialogs/missing.lua') end\nend"),
       0,
       {"dialogs/missing.lua", "scripts/globals.lua:6: in function"},
       false,
       true},
      {"error that ends the main script",
       BrokenMakersGame("scripts/mainloop.lua", "  Pause(", "  DoModal('dialogs/missing.lua')\n  Pause("),
       1,
       {"dialogs/missing.lua", "scripts/mainloop.lua:4", failure}},
      {"globals.lua syntax error",
       BrokenMakersGame("scripts/globals.lua", "function ProcessGame() end", "function ProcessGame( end"),
       1,
       {"scripts/globals.lua:5: <name> or '...' expected near 'end'",
        "The globals script scripts/globals.lua did not run: the game cannot start"}},
      {"runaway loop ended by a close request",
       BrokenMakersGame("scripts/mainloop.lua", "  QuitGame('title shown')",
                        "  DebugOut('in the loop')\n  while true do end"),
       0,
       {"scripts/mainloop.lua:6: interrupted", "QuitGame: the window was closed"},
       true},
      {"missing background picture",
       BrokenMakersGame("dialogs/title.lua", "images/background.png", "images/missing.png"),
       0,
       {"Description error: dialogs/title.lua:2: Bitmap 'background', key 'image': no image file for "
        "'images/missing.png'"},
       false,
       true},
      {"misspelt key",
       BrokenMakersGame("dialogs/title.lua", "graphics =", "grapics ="),
       0,
       {"dialogs/title.lua:7: Button 'play', key 'grapics': 'grapics' is not a Button key: did you mean "
        "'graphics'?",
        "dialogs/title.lua:7: Button 'play', key 'graphics': the button has no pictures"}},
      {"missing sound",
       BrokenMakersGame("scripts/mainloop.lua", "  Pause(", "  PlaySound('audio/sfx/missing.ogg')\n  Pause("),
       0,
       {"scripts/mainloop.lua:4: sound audio/sfx/missing.ogg not found"}},
      {"sound that is not Ogg Vorbis",
       With(BrokenMakersGame("scripts/mainloop.lua", "  Pause(", "  PlaySound('audio/sfx/click.wav')\n  Pause("),
            "audio/sfx/click.wav", MakeWavTone(0.2f, 22050, 1)),
       0,
       {"scripts/mainloop.lua:4: sound audio/sfx/click.wav is there but is not an Ogg Vorbis file: it is a WAV "
        "file"},
       false,
       false,
       "click.wav"},
      // Found by its kind, made a sound asset, and refused when it loads: said once all the same.
      {"WAV file named .ogg",
       With(BrokenMakersGame("scripts/mainloop.lua", "  Pause(", "  PlaySound('audio/sfx/fake.ogg')\n  Pause("),
            "audio/sfx/fake.ogg", MakeWavTone(0.2f, 22050, 1)),
       0,
       {"scripts/mainloop.lua:4: sound audio/sfx/fake.ogg is there but is not an Ogg Vorbis file: it is a WAV "
        "file"},
       false,
       false,
       "fake.ogg"},
      // The dialog closed (as by its own button), then closed once more: the root screen stays, and the
      // game goes on to its own end.
      {"close one too many",
       With(kMakersGame, "scripts/mainloop.lua",
            "return function()\n"
            "  local id = PushModal('title')\n"
            "  ReadFile('dialogs/title.lua')\n"
            "  CloseWindow()\n"
            "  WaitForCloseMessage(id)\n"
            "  CloseWindow('ok')\n"
            "  Pause(50)\n"
            "  DebugOut('layers after the close: ' .. GetWindowDepth())\n"
            "  Pause(tonumber(GetConfig('showms', '300')))\n"
            "  QuitGame('title shown')\n"
            "end\n"),
       0,
       {"layers after the close: 1",
        "scripts/mainloop.lua:6: CloseWindow: no dialog is open above the root screen, which never closes; nothing "
        "is closed",
        "QuitGame: "},
       false,
       false,
       "CloseWindow:"},
      // The dialog's description closes it from inside a window of it, where the current parent is that
      // window: the dialog closes, DoModal returns, and the game goes on to its own end.
      {"close from inside a window of the dialog",
       With(With(kMakersGame, "dialogs/ask.lua",
                 "MakeDialog {\n"
                 "  Window { name = 'panel', w = 200, h = 100,\n"
                 "    function() CloseWindow('empty') end },\n"
                 "}\n"),
            "scripts/mainloop.lua",
            "return function()\n"
            "  local answer = DoModal('dialogs/ask.lua')\n"
            "  DebugOut('the dialog gave ' .. tostring(answer) .. ', layers ' .. GetWindowDepth())\n"
            "  Pause(tonumber(GetConfig('showms', '300')))\n"
            "  QuitGame('title shown')\n"
            "end\n"),
       0,
       {"the dialog gave empty, layers 1", "QuitGame: "}},
      // A batch that brings nothing ends the wait for it, and says why.
      {"misspelt batch file",
       WaitingForABatch("levels/titel.lua", "title"),
       0,
       {"scripts/mainloop.lua:2: Batch levels/titel.lua not found: nothing of it is loaded"},
       false,
       true,
       "levels/titel.lua"},
      {"batch without the table asked for",
       With(WaitingForABatch("levels/title.lua", "titel"), "levels/title.lua", "title = { 'images/ui/' }\n"),
       0,
       {"scripts/mainloop.lua:2: Batch levels/title.lua defines no table 'titel': nothing of it is loaded"},
       false,
       true,
       "levels/title.lua"},
      {"main script that defines its function and returns none",
       BrokenMakersGame("scripts/mainloop.lua", "return function()", "function Main()"),
       1,
       {"The main script scripts/mainloop.lua returned nothing where the game's function is wanted: end it with "
        "'return function() ... end'",
        noMainFunction}},
      {"main script that returns a table",
       With(kMakersGame, "scripts/mainloop.lua", "return { start = 'title' }\n"),
       1,
       {"The main script scripts/mainloop.lua returned a table where the game's function is wanted", noMainFunction}},
      {"misspelt font file",
       BrokenMakersGame("dialogs/title.lua", "'__DEFAULT'", "'fonts/titel.mvec'"),
       0,
       {"Description error: dialogs/title.lua:5: Text 'title', key 'font': no font file 'fonts/titel.mvec': the "
        "default font stands in"},
       false,
       true,
       "titel.mvec"},
      {"misspelt label",
       BrokenMakersGame("dialogs/title.lua", "'#TITLE'", "'title_plya'"),
       0,
       {"dialogs/title.lua:5: Missing string for label 'title_plya'"}},
      // Nests of native calls that go on in another Lua thread, where a whole nest more would run past the
      // end of the main script's stack: in the main script, a table read running a metamethod on the main
      // thread; in a command, DoLuaString into the main script from a coroutine of the command's own. Each
      // ends in Lua's error, and the game goes on.
      {"nests going on in another thread",
       With(BrokenMakersGame("scripts/globals.lua", "function ProcessGame() end",
                             std::string(kDeepLua) +
                                 "function ProcessGame()\n"
                                 "  if nested then return end\n"
                                 "  nested = true\n"
                                 "  coroutine.wrap(function()\n"
                                 "    Deep(function() DoLuaString('Deep(function() end)') end)\n"
                                 "  end)()\n"
                                 "end"),
            "scripts/mainloop.lua",
            "return function()\n"
            "  PushModal('title')\n"
            "  ReadFile('dialogs/title.lua')\n"
            "  local mt = {__index = function() Deep(function() end) end}\n"
            "  local ok, message = pcall(Deep, function() AnimactionStart(setmetatable({}, mt), '') end)\n"
            "  DebugOut('the nest ended in: ' .. tostring(message))\n"
            "  Pause(tonumber(GetConfig('showms', '300')))\n"
            "  QuitGame('title shown')\n"
            "end\n"),
       0,
       {"the nest ended in: scripts/mainloop.lua:5: stack overflow (no room to run another Lua thread)",
        "Lua error: scripts/globals.lua:24: scripts/globals.lua:23: stack overflow (no room to run another Lua "
        "thread)",
        "QuitGame: "}},
      // A finaliser of the script's own would run from the collector wherever the game allocates, past every
      // pcall: no way to give one is left open, and the collects as the game runs and ends run no script.
      {"finalisers a script tries to give",
       With(kMakersGame, "scripts/mainloop.lua",
            "return function()\n"
            "  PushModal('title')\n"
            "  ReadFile('dialogs/title.lua')\n"
            "  DebugOut('newproxy is ' .. tostring(newproxy) .. ', loadlib is ' .. tostring(package.loadlib))\n"
            "  local ok, message = pcall(function()\n"
            "    getmetatable(CreateNamedMessage(1000, 'x')).__gc = function() error('a finaliser ran') end\n"
            "  end)\n"
            "  DebugOut('the message metatable: ' .. tostring(message))\n"
            "  setmetatable({}, {__gc = function() error('a finaliser ran') end})\n"
            "  collectgarbage()\n"
            "  Pause(tonumber(GetConfig('showms', '300')))\n"
            "  QuitGame('title shown')\n"
            "end\n"),
       0,
       {"newproxy is nil, loadlib is nil", "the message metatable: scripts/mainloop.lua:6: attempt to index a boolean value",
        "QuitGame: "}},
  };
  TXvfbServer* display = nullptr;
  std::unique_ptr<TXvfbServer> server;
  if (XvfbInstalled()) {
    server = std::make_unique<TXvfbServer>("1024x768", folders_.PathOf("screen"));
    if (server->Started()) display = server.get();
  }
  for (const bool windowed : {false, true}) {
    if (windowed && display == nullptr) {
      std::printf("Xvfb is not installed or did not start: the windowed runs are skipped\n");
      continue;
    }
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (windowed ? ", on a display" : ", headless"));
      CopyAssembledAssets();
      fs::remove_all(Assets() / "scripts");
      for (const auto& [file, text] : c.files) {
        fs::create_directories((Assets() / file).parent_path());
        WriteTestFile((Assets() / file).string(), text);
      }
      fs::remove(LogPath());
      fs::remove(folders_.PathOf("errors.txt"));
      // On a display the title stays up until the test has looked at it (or closed it).
      const std::string show = windowed && !c.closeRequest ? "showms=600000" : "showms=300";
      TGameProcess game(folders_.PathOf("program/game"),
                        {"--multiple", "options=audiosink=null&fullscreen=1&headlessquitafterms=0&" + show},
                        folders_.PathOf("errors.txt"), folders_.Path(), windowed ? display->Display() : "");
      ASSERT_TRUE(game.Started());
      const bool fails = c.status != 0;
      const bool notice = std::find(c.expected.begin(), c.expected.end(), failure) != c.expected.end();
      if (windowed && notice) {
        // The person sees the error on the screen until they close the window.
        ASSERT_TRUE(WaitForText(LogPath(), failure, 60000)) << Errors();
        bool shown = false;
        for (int look = 0; look < 300 && !shown; ++look) {
          TXScreen screen;
          std::string error;
          shown = display->ReadScreen(&screen, &error) && ShowsFailureNotice(screen);
          if (!shown) game.WaitForExit(100);
        }
        EXPECT_TRUE(shown);
        EXPECT_EQ(game.WaitForExit(500), -1) << "the failure was not left on the screen";
        EXPECT_TRUE(RequestXWindowClose(display->Display(), "Tinmarquee"));
      }
      if (windowed && c.titleShown) {
        bool shown = false;
        for (int look = 0; look < 300 && !shown; ++look) {
          TXScreen screen;
          std::string error;
          shown = display->ReadScreen(&screen, &error) && ShowsTitleAndButton(screen, Assets());
          if (!shown) game.WaitForExit(100);
        }
        EXPECT_TRUE(shown) << "the title and the button are not drawn";
      }
      if (c.closeRequest || (windowed && !fails)) {
        // The game is up (or stuck in its loop): it is asked to close, by its window where it has one.
        ASSERT_TRUE(WaitForText(LogPath(), c.closeRequest ? "in the loop" : c.expected.front(), 60000)) << Errors();
        if (windowed) {
          EXPECT_TRUE(RequestXWindowClose(display->Display(), "Tinmarquee"));
        } else {
          game.Signal(SIGTERM);
        }
      }
      EXPECT_EQ(game.WaitForExit(30000), c.status) << Errors();
      const std::string errors = Errors();
      for (const std::string& text : c.expected) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
      EXPECT_LE(Occurrences(errors, "QuitGame:"), 1u) << errors;
      // One line each, not the asset manager's three.
      EXPECT_EQ(Occurrences(errors, "missing.ogg"), c.name == std::string("missing sound") ? 1u : 0u) << errors;
      if (!c.once.empty()) {
        EXPECT_EQ(Occurrences(errors, c.once), 1u) << errors;
      }
    }
  }
}

// A message logged every frame is written once, then counted.
TEST_F(RunTest, AMessageRepeatedInABurstIsWrittenOnceAndCounted) {
  CopyAssembledAssets();
  fs::remove_all(Assets() / "scripts");
  std::map<std::string, std::string> files = kMakersGame;
  files["scripts/mainloop.lua"] =
      "return function()\n  for i = 1, 50 do DebugOut('the goal is missing') end\n  QuitGame('done')\nend\n";
  for (const auto& [file, text] : files) {
    fs::create_directories((Assets() / file).parent_path());
    WriteTestFile((Assets() / file).string(), text);
  }
  // The assets' own settings came back with them: their time limit is switched off, as the script quits.
  ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "'options=audiosink=null&headlessquitafterms=0'"), 0) << Output();
  for (const std::string& text : {Errors(), Log()}) {
    EXPECT_EQ(Occurrences(text, "the goal is missing"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "(repeated 49 times)"), 1u) << text;
  }
}

// A script that never yields and games that answer the close request with a question: a signal ends the
// first in order, and the others after the grace period, or at once on a second signal. The sample game's
// own quit question is one of them. A hang-up (a closed terminal) is such a request too.
TEST_F(RunTest, SignalsEndAGameThatDoesNotQuit) {
  // Each test main script reports reaching its loop through _ALERT, which writes "Lua error: " and the
  // text to the log: the one way a script has to write there.
  const std::string inTheLoop = "Lua error: in the loop";
  const std::string questionNobodyAnswers =
      "function PostGameMessage(message)\n  if message == 'exitgame' then quitDialogOpen = true end\nend\n"
      "return function()\n  _ALERT('in the loop') while true do coroutine.yield() end\nend\n";
  const std::string graceEnded = "Still running 2000 ms after the request to end: shutting down";
  const std::string endlessLoop = "return function()\n  _ALERT('in the loop') while true do end\nend\n";
  struct TCase {
    const char* name;
    std::string mainScript;  // empty: the sample game's own
    std::string running;     // in the log once the game is under way
    int signal;
    int signals;             // 1 or 2
    int status;
    std::vector<std::string> expected;  // in the log
    std::vector<std::string> unexpected;
  } const cases[] = {
      // Interrupted, the script lets the game answer the close request: it quits without the grace period.
      {"endless loop", endlessLoop, inTheLoop, SIGTERM, 1, 0,
       {"Lua error: scripts/mainloop.lua:2: interrupted", "QuitGame: the window was closed"}, {graceEnded}},
      {"endless loop, hung up", endlessLoop, inTheLoop, SIGHUP, 1, 0,
       {"Asked to end: closing the window", "Lua error: scripts/mainloop.lua:2: interrupted",
        "QuitGame: the window was closed"},
       {graceEnded}},
      {"question nobody answers", questionNobodyAnswers, inTheLoop, SIGTERM, 1, 0, {graceEnded}, {}},
      // A closed terminal hangs its foreground job up twice: that is one request, never a person insisting.
      {"question nobody answers, hung up twice", questionNobodyAnswers, inTheLoop, SIGHUP, 2, 0, {graceEnded}, {}},
      // The exit status tells the second signal from the grace period, which ends with 0.
      {"question nobody answers, signalled twice", questionNobodyAnswers, inTheLoop, SIGTERM, 2, 128 + SIGTERM, {},
       {graceEnded}},
      {"the sample game's quit question", "", "Room shown: workshop", SIGTERM, 1, 0,
       {"Quit question shown", graceEnded}, {"Lua error", "QuitGame"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CopyAssembledAssets();
    WriteTestFile((Assets() / "settings.xml").string(), kSettings);
    if (!c.mainScript.empty()) WriteTestFile((Assets() / "scripts/mainloop.lua").string(), c.mainScript);
    fs::remove(LogPath());
    TGameProcess game(folders_.PathOf("program/game"), {"--multiple", "options=headlessquitafterms=0&quitafterms=0"},
                      folders_.PathOf("errors.txt"), folders_.Path());
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(WaitForText(LogPath(), c.running, 60000)) << Errors();
    game.Signal(c.signal);
    if (c.signals == 2) {
      // Signals of one kind sent before the first is taken would arrive as one.
      ASSERT_TRUE(WaitForText(LogPath(), "Asked to end: closing the window", 30000)) << Errors();
      // A person insists a moment later; one sent within it would be taken as the same request.
      std::this_thread::sleep_for(std::chrono::milliseconds(kSameRequestMs + 100));
      game.Signal(c.signal);
    }
    EXPECT_EQ(game.WaitForExit(30000), c.status) << Errors();
    const std::string log = Log();
    for (const std::string& text : c.expected) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    for (const std::string& text : c.unexpected) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
  }
}

// Without a window the time limit ends a script caught in a loop as a signal would, and the log says that
// the limit was why: the run, ended as asked, exits with 0.
TEST_F(RunTest, ALoopEndedByTheHeadlessTimeLimitIsSaidToHaveBeen) {
  WriteTestFile((Assets() / "scripts/mainloop.lua").string(),
                "return function()\n  _ALERT('in the loop') while true do end\nend\n");
  std::string log;
  int status = -1;
  WithLongerLimitsWhileTheyMeetTheStart(1000, [&](int limitMs) {
    fs::remove(LogPath());
    const std::string options = "'options=headlessquitafterms=" + std::to_string(limitMs) + "&quitafterms=0'";
    status = Run("env -u DISPLAY -u WAYLAND_DISPLAY", options, 60 + limitMs / 1000);
    log = Log();
    // The limit passed before the loop was reached.
    return log.find("Lua error: in the loop") > log.find("time limit of");
  });
  ASSERT_EQ(status, 0) << Output();
  EXPECT_NE(log.find("Lua error: scripts/mainloop.lua:2: interrupted"), std::string::npos) << log;
  EXPECT_NE(log.find("ms has passed: the script running was interrupted"), std::string::npos) << log;
  EXPECT_NE(log.find("Asked to end by the headless time limit: closing the window"), std::string::npos) << log;
  EXPECT_EQ(log.find("Asked to end: closing the window"), std::string::npos) << log;
}

// A script held in a call into the Lua library, which never returns to the interrupt hook (this one would
// take days), cannot be interrupted: a request to end, a signal or the headless time limit, still ends the
// run after the grace, with its line on standard error and in the log and the status kExitCutShort. The
// profile made before the call is there at the next start, from a preferences file that opens whole.
TEST_F(RunTest, ARequestToEndThatAScriptHeldInALibraryCallCannotTakeUpEndsTheRunCutShort) {
  const std::string cutShort = "ending now without shutting down in order, exit status " + std::to_string(kExitCutShort);
  const std::string limitPassed = "The headless time limit has passed. ";
  struct TCase {
    const char* name;
    int limitMs;
    bool signal;
    bool limitSaid;
  } const cases[] = {
      {"a signal", 0, true, false},
      {"the headless time limit", 1000, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The time limit counts from the start, so on a slow machine it may pass before the script reaches the
    // call, and that run ends in order: it is run again with a limit four times as long, until the call
    // came first.
    int signalTries = 0;
    for (int limitMs = c.limitMs;; limitMs *= 4) {
      fs::remove_all(folders_.PathOf("data"));
      fs::remove(folders_.PathOf("errors.txt"));
      WriteTestFile((Assets() / "scripts/mainloop.lua").string(),
                    "return function()\n  CreateNewUser('Ada')\n  _ALERT('in the call')\n"
                    "  string.find(string.rep('a', 100000), '(a-)(a-)b')\nend\n");
      TGameProcess game(folders_.PathOf("program/game"),
                        {"--multiple", "options=quitafterms=0&headlessquitafterms=" + std::to_string(limitMs)},
                        folders_.PathOf("errors.txt"), folders_.Path());
      ASSERT_TRUE(game.Started());
      if (c.signal) {
        ASSERT_TRUE(WaitForText(LogPath(), "Lua error: in the call", 60000)) << Errors();
        game.Signal(SIGTERM);
      }
      // A guard only: the run ends seconds after the request.
      const int status = game.WaitForExit(120000);
      const std::string log = Log();
      if (!c.signal && status != kExitCutShort && log.find("time limit of") < log.find("Lua error: in the call")) {
        continue;
      }
      // A request reaches the script at its next step: on a busy machine the signal may come in the few
      // steps between the report and the call, and that run ends in order. It is run again.
      if (c.signal && status != kExitCutShort && log.find("interrupted") != std::string::npos && ++signalTries < 3) {
        continue;
      }
      EXPECT_EQ(status, kExitCutShort) << Errors();
      break;
    }
    for (const std::string& text : {Errors(), Log()}) {
      EXPECT_EQ(Occurrences(text, cutShort), 1u) << text;
      EXPECT_EQ(text.find(limitPassed + "Still running") != std::string::npos, c.limitSaid) << text;
      EXPECT_EQ(text.find("QuitGame"), std::string::npos) << text;
    }

    WriteTestFile((Assets() / "scripts/mainloop.lua").string(),
                  "return function()\n  _ALERT('profiles: ' .. GetNumUsers() .. ' ' .. GetCurrentUserName())\n"
                  "  QuitGame('done')\nend\n");
    ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "options=quitafterms=0", 60), 0) << Output();
    EXPECT_NE(Log().find("Lua error: profiles: 1 Ada"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Preferences database"), std::string::npos) << Log();
  }
}

// The second copy leaves the first running: it ends only when asked to, in order.
TEST_F(RunTest, ASecondCopySaysTheFirstIsRunningAndLeaves) {
  TGameProcess first(folders_.PathOf("program/game"), {"options=headlessquitafterms=0&quitafterms=0"},
                     folders_.PathOf("first.txt"), folders_.Path());
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitForText(LogPath(), "Room shown: workshop", 60000)) << ReadTestFile(folders_.PathOf("first.txt"));
  TGameProcess second(folders_.PathOf("program/game"), {}, folders_.PathOf("second.txt"), folders_.Path());
  // A guard only: the second copy leaves as soon as it finds the lock, however slow the machine.
  EXPECT_EQ(second.WaitForExit(60000), 0);
  EXPECT_NE(ReadTestFile(folders_.PathOf("second.txt")).find("Tinmarquee is already running\n"), std::string::npos)
      << ReadTestFile(folders_.PathOf("second.txt"));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(30000), 0);
  EXPECT_NE(Log().find("Asked to end: closing the window"), std::string::npos) << Log();
}

// Xvfb and xdotool, which the tests that play the real window need.
bool CanPlayAWindow() { return XvfbInstalled() && std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// xdotool's commands on the display; false when it failed.
bool XInput(const std::string& display, const std::string& commands) {
  return std::system(("DISPLAY=" + display + " xdotool " + commands + " >/dev/null 2>&1").c_str()) == 0;
}

// Presses at the first of the points about (cx, cy) at `radius`, at the angles (degrees clockwise from
// straight up), moves through the others and lets go at the last.
std::string ArcDrag(int cx, int cy, int radius, int from, int to, int step) {
  std::ostringstream commands;
  for (int degrees = from;; degrees = std::min(to, degrees + step)) {
    const double radians = degrees * 3.14159265358979 / 180.0;
    commands << "mousemove " << cx + std::lround(radius * std::sin(radians)) << " "
             << cy - std::lround(radius * std::cos(radians)) << (degrees == from ? " mousedown 1 " : " ");
    if (degrees == to) break;
  }
  commands << "mouseup 1";
  return commands.str();
}

// The chest's opening, killed at each of its steps: the game is played to the vault once, its data kept,
// and from there the key dropped on the chest in a run killed (SIGKILL) once the log shows the step. A
// restart then goes on to the coin in the bar, and to "Well done" where the first run had not come so far.
// On the way, the lever pulled to its limit shows its knob whole.
TEST_F(RunTest, AKillAtAnyStepOfTheChestsOpeningRestartsIntoAGameThatEnds) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("1024x768", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  const fs::path data = folders_.PathOf("data");
  const auto start = [&] {
    fs::remove(LogPath());
    return std::make_unique<TGameProcess>(folders_.PathOf("program/game"),
                                          std::vector<std::string>{"--multiple", "options=audiosink=null"},
                                          folders_.PathOf("errors.txt"), folders_.Path(), server.Display());
  };
  const auto waitFor = [&](const std::string& line) { return WaitForText(LogPath(), line, 120000); };
  {
    auto game = start();
    ASSERT_TRUE(waitFor("Room shown: workshop")) << Errors();
    ASSERT_TRUE(XInput(server.Display(), ArcDrag(168, 420, 48, 0, 120, 10)));
    ASSERT_TRUE(waitFor("The safe is open")) << Log();
    ASSERT_TRUE(XInput(server.Display(), "mousemove 208 420 click 1"));
    ASSERT_TRUE(waitFor("The key is in the bar")) << Log();
    ASSERT_TRUE(XInput(server.Display(), ArcDrag(672, 510, 86, 0, 45, 5)));
    ASSERT_TRUE(waitFor("The door is open")) << Log();
    // The knob at the limit: 35 degrees over about the stick's foot (672, 510), 86 pixels up it. Red, as
    // its picture is, once the server's dump shows the pulled lever.
    bool knobShown = false;
    for (int look = 0; look < 600 && !knobShown; ++look) {
      TXScreen screen;
      std::string error;
      if (server.ReadScreen(&screen, &error)) {
        knobShown = true;
        for (const auto& [x, y] : {std::pair{721, 440}, std::pair{718, 437}, std::pair{724, 443}}) {
          const uint32_t rgb = screen.At(x, y);
          const int red = static_cast<int>(rgb >> 16 & 0xff), green = static_cast<int>(rgb >> 8 & 0xff);
          knobShown = knobShown && red > 100 && red > 2 * green;
        }
      }
      if (!knobShown) game->WaitForExit(100);
    }
    EXPECT_TRUE(knobShown) << "the pulled lever's knob is not on the screen";
    ASSERT_TRUE(XInput(server.Display(), "mousemove 500 360 click 1"));
    ASSERT_TRUE(waitFor("Room shown: vault")) << Log();
    game->Signal(SIGKILL);
    game->WaitForExit(30000);
  }
  const fs::path seed = folders_.PathOf("seed");
  fs::copy(data, seed, fs::copy_options::recursive);

  const std::vector<std::string> steps = {"The chest opens", "The coin flies", "The coin is in the bar", "Well done"};
  for (size_t step = 0; step < steps.size(); ++step) {
    SCOPED_TRACE("killed at \"" + steps[step] + "\"");
    fs::remove_all(data);
    fs::copy(seed, data, fs::copy_options::recursive);
    {
      auto game = start();
      ASSERT_TRUE(waitFor("Room shown: vault")) << Errors();
      ASSERT_TRUE(XInput(server.Display(), "mousemove 119 722 mousedown 1 mousemove 330 590 mousemove 540 450 mouseup 1"));
      ASSERT_TRUE(waitFor(steps[step])) << Log();
      game->Signal(SIGKILL);
      EXPECT_EQ(game->WaitForExit(30000), -1);
    }
    auto game = start();
    ASSERT_TRUE(waitFor("Room shown: vault")) << Errors();
    EXPECT_TRUE(waitFor("The coin is in the bar")) << Log();
    // Where the coin had not reached the bar, it flies now, and the game is won.
    if (step < 2) {
      EXPECT_TRUE(waitFor("Well done")) << Log();
    }
    EXPECT_EQ(LogComplaints(Log()), std::vector<std::string>());
    game->Signal(SIGKILL);
    game->WaitForExit(30000);
  }
}

// Full screen on a screen larger than the game, the picture is scaled up (1.25 x, letterboxed) and the
// pointer lands where the player sees it: the dial turned where it shows opens the safe.
TEST_F(RunTest, FullScreenOnALargerScreenThePointerActsWhereThePictureShows) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("1280x1024", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  const auto game = StartInTheWorkshop(server, "&fullscreen=1&letterbox=1");
  ASSERT_NE(game, nullptr);
  // The back buffer takes the screen's shape, 1024 x 819 with the game 25 rows down, shown 1.25 x: the
  // dial's centre (168, 420) of the game shows at (210, 556) of the screen.
  ASSERT_TRUE(XInput(server.Display(), ArcDrag(210, 556, 60, 0, 120, 10)));
  EXPECT_TRUE(WaitForText(LogPath(), "The safe is open", 120000)) << Log();
  EndInOrder(*game);
}

// Where the display's pointer is; false when xdotool cannot say.
bool PointerOnScreen(const std::string& display, int* x, int* y) {
  FILE* pipe = popen(("DISPLAY=" + display + " xdotool getmouselocation 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  const int read = std::fscanf(pipe, "x:%d y:%d", x, y);
  return pclose(pipe) == 0 && read == 2;
}

// Alt+Enter on a screen larger than the game leaves the pointer over the same point of the game: full
// screen shows it 1.25 x, 25 rows of the letterbox down; the window, without a window manager, is
// centred at (128, 128). A pointer off the picture is not moved. Each switch is waited for by its log line.
TEST_F(RunTest, AltEnterLeavesThePointerOverTheSamePointOfTheGame) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("1280x1024", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  const auto game = StartInTheWorkshop(server, "&fullscreen=1&letterbox=1");
  ASSERT_NE(game, nullptr);
  struct Row {
    const char* name;
    const char* before;  // xdotool's commands before Alt+Enter
    const char* shown;   // the switch's line
    int x, y;            // where the pointer is after it
    const char* after;   // then, and the line that shows it acted where the pointer is
    const char* acted;
  };
  const Row rows[] = {
      {"full screen to window, on the letterbox's band", "mousemove 640 10", "Display: a window", 640, 10, "", ""},
      {"window to full screen, beside the window", "mousemove 20 20", "Display: full screen", 20, 20, "", ""},
      {"full screen to window, over the Menu button", "mousemove 1187 67", "Display: a window", 1078, 156, "", ""},
      // The dial's centre (168, 420) of the game is at (296, 548) in the window, (210, 556) full screen;
      // held at its mark (120 degrees), it stays there and opens the safe when let go.
      {"window to full screen, the dial held at its mark", "mousemove 296 500 mousedown 1 mousemove 338 524 "
       "mousemove 344 548 mousemove 338 572", "Display: full screen", 263, 587, "mouseup 1", "The safe is open"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t switches = Occurrences(Log(), "Display: ");
    ASSERT_TRUE(XInput(server.Display(), std::string(row.before) + " key alt+Return"));
    for (int look = 0; look < 1200 && Occurrences(Log(), "Display: ") == switches; ++look) game->WaitForExit(100);
    const std::string log = Log();
    ASSERT_EQ(Occurrences(log, "Display: "), switches + 1) << log;
    EXPECT_EQ(log.substr(log.rfind("Display: "), std::strlen(row.shown)), row.shown) << log;
    int x = -1, y = -1;
    ASSERT_TRUE(PointerOnScreen(server.Display(), &x, &y));
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
    if (row.acted[0] == '\0') continue;
    ASSERT_TRUE(XInput(server.Display(), row.after));
    EXPECT_TRUE(WaitForText(LogPath(), row.acted, 120000)) << Log();
  }
  EndInOrder(*game);
}

// A window manager (openbox) on a display, for as long as the object lives; Started() is false when it
// is not installed or does not come to manage the screen.
class TWindowManagerProcess {
 public:
  explicit TWindowManagerProcess(const std::string& display) : display_(display) {
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) return;
    std::string program = "openbox";
    char* argv[] = {program.data(), nullptr};
    std::vector<std::string> environment = {"DISPLAY=" + display, "HOME=/tmp"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TWindowManagerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TWindowManagerProcess(const TWindowManagerProcess&) = delete;
  TWindowManagerProcess& operator=(const TWindowManagerProcess&) = delete;

  // Waits until the manager has announced itself on the root window (or has ended).
  bool Started() {
    if (pid_ <= 0) return false;
    const std::string probe = "DISPLAY=" + display_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window";
    for (int look = 0; look < 600; ++look) {
      if (std::system(probe.c_str()) == 0) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      usleep(100000);
    }
    return false;
  }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// On an 800 x 600 screen under a window manager, the pointer resting over the Menu button from before
// the game starts is where the game thinks it is: a click without a move opens the menu.
TEST_F(RunTest, UnderAWindowManagerTheFirstClickWithoutAMoveLandsWhereThePointerIs) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("800x600", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  TWindowManagerProcess windowManager(server.Display());
  if (!windowManager.Started()) GTEST_SKIP() << "openbox is not installed";
  // The Menu button's middle, (920, 24) of the game, shows at (719, 19) of the screen, 0.78 x.
  ASSERT_TRUE(XInput(server.Display(), "mousemove 719 19"));
  const auto game = StartInTheWorkshop(server);
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(XInput(server.Display(), "click 1"));
  EXPECT_TRUE(WaitForText(LogPath(), "Menu shown", 120000)) << Log();
  EndInOrder(*game);
}

// Under a window manager, which frames the window and places it itself, Alt+Enter from full screen with
// the pointer over the Menu button leaves it there: a click without a move opens the menu.
TEST_F(RunTest, UnderAWindowManagerAltEnterLeavesThePointerOverTheMenuButton) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("1280x1024", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  TWindowManagerProcess windowManager(server.Display());
  if (!windowManager.Started()) GTEST_SKIP() << "openbox is not installed";
  const auto game = StartInTheWorkshop(server, "&fullscreen=1&letterbox=1");
  ASSERT_NE(game, nullptr);
  // The Menu button's middle, (920, 24) of the game, shows at (1150, 61) of the full screen.
  ASSERT_TRUE(XInput(server.Display(), "mousemove 1150 61 key alt+Return"));
  ASSERT_TRUE(WaitForText(LogPath(), "Display: a window", 120000)) << Log();
  ASSERT_TRUE(XInput(server.Display(), "click 1"));
  EXPECT_TRUE(WaitForText(LogPath(), "Menu shown", 120000)) << Log();
  EndInOrder(*game);
}


// Where the game's picture lies on the screen, 1280 x 1024 here: full screen shows it 1.25 x, 25 rows
// of the letterbox down; a window shows it 1 x at its client area, which the window manager places.
struct TPictureOnScreen {
  double scale = 1.0;
  double left = 0.0, top = 0.0;

  int X(int gameX) const { return static_cast<int>(std::lround(left + gameX * scale)); }
  int Y(int gameY) const { return static_cast<int>(std::lround(top + gameY * scale)); }
};

// The client area's top-left corner of the game's window, as xwininfo reads it; false when there is no
// 1024-pixel-wide window of the game on the display.
bool GameWindowOrigin(const std::string& display, int* x, int* y) {
  FILE* search = popen(("DISPLAY=" + display + " xdotool search --name Tinmarquee 2>/dev/null").c_str(), "r");
  if (search == nullptr) return false;
  std::vector<long> ids;
  for (long id = 0; std::fscanf(search, "%ld", &id) == 1;) ids.push_back(id);
  pclose(search);
  for (const long id : ids) {
    FILE* info = popen(("DISPLAY=" + display + " xwininfo -id " + std::to_string(id) + " 2>/dev/null").c_str(), "r");
    if (info == nullptr) continue;
    int left = -1, top = -1, width = -1;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) {
      std::sscanf(line, " Absolute upper-left X: %d", &left);
      std::sscanf(line, " Absolute upper-left Y: %d", &top);
      std::sscanf(line, " Width: %d", &width);
    }
    pclose(info);
    if (width == 1024) {
      *x = left;
      *y = top;
      return true;
    }
  }
  return false;
}

// A rectangle of the game's points: left and top inside, right and bottom just outside.
struct TGameArea {
  int left, top, right, bottom;

  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The game's points a room's picture is read at: a grid, those that move or follow the pointer left out
// (the sky in the workshop's window, the bobbing arrows).
struct TGamePoint {
  int x, y;
};

const std::vector<TGamePoint>& StillPoints() {
  static const std::vector<TGamePoint> points = [] {
    const TGameArea moving[] = {{600, 60, 920, 400}, {90, 350, 220, 460}, {460, 310, 590, 420}};
    std::vector<TGamePoint> still;
    for (int y = 4; y < 768; y += 16)
      for (int x = 4; x < 1024; x += 16)
        if (std::none_of(std::begin(moving), std::end(moving), [&](const TGameArea& a) { return a.Contains(x, y); }))
          still.push_back({x, y});
    return still;
  }();
  return points;
}

// The colours of a room at the still points.
using TRoomPicture = std::vector<uint32_t>;

TRoomPicture RoomPicture(const TXScreen& screen, const TPictureOnScreen& at) {
  TRoomPicture picture;
  for (const TGamePoint& point : StillPoints()) picture.push_back(screen.At(at.X(point.x), at.Y(point.y)));
  return picture;
}

// How many of the points (within area, when given) show what the reference shows, each channel within 24.
double Likeness(const TRoomPicture& shown, const TRoomPicture& reference, const TGameArea* area = nullptr) {
  if (shown.size() != reference.size() || shown.empty()) return 0.0;
  size_t same = 0, compared = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (area && !area->Contains(StillPoints()[i].x, StillPoints()[i].y)) continue;
    bool close = true;
    for (int shift : {0, 8, 16})
      close = close && std::abs(static_cast<int>(shown[i] >> shift & 0xff) - static_cast<int>(reference[i] >> shift & 0xff)) <= 24;
    same += close ? 1 : 0;
    ++compared;
  }
  return compared == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(compared);
}

// Entries of an atlas page a cut would take only a few of the room's points from: every point on them must
// show what the reference does. The note on the workshop's wall (whatever stands there in the vault) and
// the key in the inventory bar's first slot, in both rooms.
constexpr TGameArea kWholeEntries[] = {{236, 96, 396, 296}, {87, 706, 151, 738}};

// Alt+Enter pressed at any moment of the next room's load (right after the way through is clicked, while
// its pictures load, while its atlas is built) leaves that room drawn as it is without the switch, and
// its way back answering: both rooms, both directions of the switch, under a window manager. Each moment
// is reached by waiting a while after the click; whatever it meets, the room must come whole, every point
// of the note and the key with it. The moment between the atlas's packing and its page's creation is too
// short to meet at will here: the atlas's own tests make a change meet it.
TEST_F(RunTest, AltEnterDuringARoomsLoadLeavesTheRoomDrawnWhole) {
  if (!CanPlayAWindow()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  UseProjectSettings();
  TXvfbServer server("1280x1024", folders_.PathOf("screen"));
  ASSERT_TRUE(server.Started()) << server.Errors();
  TWindowManagerProcess windowManager(server.Display());
  if (!windowManager.Started()) GTEST_SKIP() << "openbox is not installed";
  const auto game = StartInTheWorkshop(server, "&fullscreen=1&letterbox=1");
  ASSERT_NE(game, nullptr);

  bool fullScreen = true;
  const auto picturePlace = [&] {
    TPictureOnScreen at{1.25, 0.0, 31.25};
    int x = 0, y = 0;
    if (!fullScreen && GameWindowOrigin(server.Display(), &x, &y)) at = TPictureOnScreen{1.0, double(x), double(y)};
    return at;
  };
  const auto toScreen = [&](int x, int y) {
    const TPictureOnScreen at = picturePlace();
    return std::to_string(at.X(x)) + " " + std::to_string(at.Y(y));
  };
  // The room as the screen shows it once it has settled (the same two looks in a row, the picture drawn:
  // a window just mapped shows black a while), the pointer away; empty when it never settles.
  const auto settledPicture = [&] {
    XInput(server.Display(), "mousemove 2 2");
    TRoomPicture last;
    for (int look = 0; look < 600; ++look) {
      TXScreen screen;
      std::string error;
      if (server.ReadScreen(&screen, &error)) {
        TRoomPicture now = RoomPicture(screen, picturePlace());
        const auto dark = std::count_if(now.begin(), now.end(), [](uint32_t rgb) { return (rgb & 0xe0e0e0) == 0; });
        if (now == last && dark * 5 < static_cast<std::ptrdiff_t>(now.size())) return now;
        last = std::move(now);
      }
      game->WaitForExit(100);
    }
    return TRoomPicture();
  };
  // Until the room shows what the reference does, the note and the key whole; the minute guards against a
  // hang only. Empty when it does, else what differed at the last look.
  const auto waitForPicture = [&](const TRoomPicture& reference) {
    std::string differences = "the screen was never read";
    for (int look = 0; look < 600; ++look) {
      TXScreen screen;
      std::string error;
      if (server.ReadScreen(&screen, &error)) {
        const TRoomPicture shown = RoomPicture(screen, picturePlace());
        differences.clear();
        if (const double likeness = Likeness(shown, reference); likeness < 0.97)
          differences += " the room is " + std::to_string(likeness) + " like its reference;";
        for (const TGameArea& entry : kWholeEntries) {
          if (const double likeness = Likeness(shown, reference, &entry); likeness < 1.0)
            differences += " the entry at " + std::to_string(entry.left) + "," + std::to_string(entry.top) + " is " +
                           std::to_string(likeness) + " like its reference;";
        }
        if (differences.empty()) return differences;
      }
      game->WaitForExit(100);
    }
    return differences;
  };
  const auto switchDisplay = [&] {
    const size_t switches = Occurrences(Log(), "Display: ");
    XInput(server.Display(), "key alt+Return");
    fullScreen = !fullScreen;
    for (int look = 0; look < 1200 && Occurrences(Log(), "Display: ") == switches; ++look) game->WaitForExit(100);
    return Occurrences(Log(), "Display: ") > switches;
  };
  const std::map<std::string, std::pair<int, int>> wayThrough = {{"workshop", {140, 404}}, {"vault", {500, 360}}};
  std::string room = "workshop";
  const auto goThrough = [&](double switchAfterSeconds) {
    const std::string next = room == "workshop" ? "vault" : "workshop";
    const size_t shown = Occurrences(Log(), "Room shown: " + next);
    const auto [x, y] = wayThrough.at(next);
    XInput(server.Display(), "mousemove " + toScreen(x, y) + " click 1");
    if (switchAfterSeconds >= 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(switchAfterSeconds));
      if (!switchDisplay()) return false;
    }
    for (int look = 0; look < 1200 && Occurrences(Log(), "Room shown: " + next) == shown; ++look) game->WaitForExit(100);
    room = next;
    return Occurrences(Log(), "Room shown: " + next) > shown;
  };

  // The safe opened and its key taken into the bar, which shows it in both rooms; the door opened; then
  // each room in each mode as it is without a switch during its load. The dial turns about (168, 420), 48
  // points out, as full screen shows it.
  ASSERT_TRUE(XInput(server.Display(), ArcDrag(210, 556, 60, 0, 120, 10)));
  ASSERT_TRUE(WaitForText(LogPath(), "The safe is open", 120000)) << Log();
  ASSERT_TRUE(XInput(server.Display(), "mousemove " + toScreen(208, 420) + " click 1"));
  ASSERT_TRUE(WaitForText(LogPath(), "The key is in the bar", 120000)) << Log();
  ASSERT_TRUE(XInput(server.Display(), ArcDrag(840, 669, 108, 0, 45, 5)));
  ASSERT_TRUE(WaitForText(LogPath(), "The door is open", 120000)) << Log();
  std::map<std::pair<std::string, bool>, TRoomPicture> references;
  references[{"workshop", true}] = settledPicture();
  ASSERT_TRUE(switchDisplay()) << Log();
  references[{"workshop", false}] = settledPicture();
  ASSERT_TRUE(goThrough(-1)) << Log();
  references[{"vault", false}] = settledPicture();
  ASSERT_TRUE(switchDisplay()) << Log();
  references[{"vault", true}] = settledPicture();
  for (const auto& [room, picture] : references) ASSERT_FALSE(picture.empty()) << room.first << " never settled";

  // Rounds over the moments. A switch at rest after each round turns the directions round, so that each
  // room is entered from each mode.
  for (const double after : {0.0, 0.03, 0.06, 0.1, 0.15, 0.2, 0.3, 0.5}) {
    for (int change = 0; change < 2; ++change) {
      const std::string from = room;
      SCOPED_TRACE(from + " to the other room, Alt+Enter " + std::to_string(after) + " s after the click, to " +
                   (fullScreen ? "a window" : "full screen"));
      ASSERT_TRUE(goThrough(after)) << "the way through did not answer\n" << Log();
      ASSERT_EQ(waitForPicture(references.at({room, fullScreen})), "") << Log();
    }
    ASSERT_TRUE(switchDisplay()) << Log();
    ASSERT_EQ(waitForPicture(references.at({room, fullScreen})), "") << "after a switch at rest\n" << Log();
  }
  EXPECT_EQ(LogComplaints(Log()), std::vector<std::string>());
  EndInOrder(*game);
}

}  // namespace
}  // namespace TS50
