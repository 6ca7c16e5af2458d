// The real executable, run on a program folder of the test's own (a link to the program beside an
// assets folder holding the project's scripts and a test settings file), with private data folders.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"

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
  // status, or -1 when it did not exit normally.
  int Run(const std::string& prefix, const std::string& arguments) {
    const std::string command =
        prefix + " timeout 120 " + folders_.PathOf("program/game") + " --multiple " + arguments + " >" +
        folders_.PathOf("output.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const { return ReadTestFile(folders_.PathOf("data/Orrowen Games/Tinmarquee/logfile.txt")); }
  std::string Output() const { return ReadTestFile(folders_.PathOf("output.txt")); }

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
  // The display libraries keep allocations to the end of the process, so leaks are not looked for here.
  ASSERT_EQ(Run("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24'", "options=firstframefile=" + frame), 0)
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

}  // namespace
}  // namespace TS50
