// The guide's shell recipes, run as written from the top of a scratch source tree whose build/release is
// the test's own build tree, with the hello example's program folder removed first, as in a tree where
// the example was never built: "make release GAME=..." builds the target the top-level makefile names
// for that game. The hello example's first frame then shows its button, and the font command makes a font
// file.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/markdown.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

constexpr char kDocument[] = "docs/making-a-game.md";
const fs::path kBuildTree = fs::path(EXAMPLES_DIR).parent_path();
const fs::path kHelloFolder = fs::path(EXAMPLES_DIR) / "hello";

// The first sh block of the guide that holds `text`, one line each; empty when there is none.
std::vector<std::string> ShellBlock(const std::string& text) {
  for (const TFencedBlock& block : FencedBlocks(ReadDocumentLines(std::string(SDK_SOURCE_DIR) + "/" + kDocument))) {
    if (block.info != "sh") continue;
    for (const std::string& line : block.lines) {
      if (line.find(text) != std::string::npos) return block.lines;
    }
  }
  return {};
}

// The build tree as before the hello example was first built: no program folder, and no record of its
// pictures and sounds having been made.
void ForgetHelloBuild() {
  fs::remove_all(kHelloFolder);
  fs::remove(kBuildTree / "generated/example_hello_assets.stamp");
}

// Runs the lines with bash in `tree`, whose build/release is the test's build tree, headless and with the
// scratch folders' home; the exit status of the last line (-1 when bash did not end normally). `make
// release GAME=<game>` builds there the target the source tree's makefile builds for that game.
int RunRecipe(const TTempDataFolders& folders, const std::vector<std::string>& lines) {
  const fs::path tree = folders.PathOf("tree");
  fs::create_directories(tree / "build");
  fs::create_symlink(kBuildTree, tree / "build/release");
  std::string script =
      "unset DISPLAY WAYLAND_DISPLAY\n"
      "export XDG_RUNTIME_DIR='" + folders.Path() + "'\n"
      "make() {\n"
      "  if [ \"$1\" != release ]; then echo \"the recipe asks for make $1\" >&2; return 2; fi\n"
      "  shift\n"
      "  local target\n"
      "  target=$(command make -s --no-print-directory -C '" SDK_SOURCE_DIR "' \\\n"
      "           --eval 'guide-run-target: ; @echo $(RUN_TARGET)' guide-run-target \"$@\") || return 1\n"
      "  cmake --build '" + kBuildTree.string() + "' --target \"$target\" >/dev/null\n"
      "}\n"
      "cd '" + tree.string() + "'\n";
  for (const std::string& line : lines) script += line + "\n";
  const std::string scriptPath = folders.PathOf("recipe.sh");
  EXPECT_TRUE(WriteTestFile(scriptPath, script));
  const std::string command = "bash '" + scriptPath + "' >'" + folders.PathOf("output.txt") + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TRgbPicture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;
  const png_byte* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool ReadRgb(const std::string& path, TRgbPicture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// The share of the rectangle's pixels where a channel of the two pictures differs by more than `tolerance`.
double DifferentShare(const TRgbPicture& a, const TRgbPicture& b, int tolerance, int left, int top, int right,
                      int bottom) {
  int different = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(a.At(x, y)[channel] - b.At(x, y)[channel]) > tolerance) {
          ++different;
          break;
        }
      }
    }
  }
  return static_cast<double>(different) / ((right - left) * (bottom - top));
}

// The hello example's first frame: its background picture over the game's 1024 x 768 screen (centred
// between black bars where the display is wider), with the 220 x 60 button centred at y 640.
void ExpectHelloFrame(const std::string& framePath) {
  TRgbPicture frame;
  TRgbPicture background;
  ASSERT_TRUE(ReadRgb(framePath, &frame)) << framePath << " was not written";
  ASSERT_TRUE(ReadRgb((kHelloFolder / "assets/images/background.png").string(), &background));
  ASSERT_EQ(background.width, 1024);
  ASSERT_EQ(background.height, 768);
  ASSERT_EQ(frame.height, 768);
  ASSERT_GE(frame.width, 1024);
  // The game's screen within the frame, as the background picture's pixels.
  TRgbPicture screen{1024, 768, {}};
  const int bar = (frame.width - 1024) / 2;
  for (int y = 0; y < 768; ++y) {
    screen.rgb.insert(screen.rgb.end(), frame.At(bar, y), frame.At(bar, y) + 1024 * 3);
  }
  constexpr int kLeft = (1024 - 220) / 2;
  // Over the button, its pictures hide the background; away from it and the greeting, nothing does.
  EXPECT_GT(DifferentShare(screen, background, 8, kLeft, 640, kLeft + 220, 700), 0.6);
  EXPECT_EQ(DifferentShare(screen, background, 2, 0, 0, 1024, 500), 0.0);
}

class GuideRecipesTest : public ::testing::Test {
 protected:
  ~GuideRecipesTest() override {
    // Whatever happened, the build tree's example is made whole again for the tests after this one.
    const std::string command = "cmake --build '" + kBuildTree.string() + "' --target example_hello >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string Output() const { return ReadTestFile(folders_.PathOf("output.txt")); }

  TTempDataFolders folders_;
};

TEST_F(GuideRecipesTest, TheHelloExampleBuiltAsTheGuideSaysDrawsItsButtonOnItsFirstFrame) {
  const std::vector<std::string> recipe = ShellBlock("options=firstframefile=hello.png");
  ASSERT_FALSE(recipe.empty()) << kDocument << " has lost its first-frame command";
  ForgetHelloBuild();
  ASSERT_EQ(RunRecipe(folders_, recipe), 0) << Output();
  // Written where the recipe was run, not in the program folder.
  ExpectHelloFrame(folders_.PathOf("tree/hello.png"));
  EXPECT_FALSE(fs::exists(kHelloFolder / "hello.png"));
}

TEST_F(GuideRecipesTest, TheHelloRecipeRunsTheExampleFromAFolderOfItsOwn) {
  std::vector<std::string> recipe = ShellBlock("~/games/hello/game");
  ASSERT_FALSE(recipe.empty()) << kDocument << " has lost the hello recipe";
  ASSERT_EQ(recipe.back(), "~/games/hello/game") << "the recipe no longer ends by starting the game";
  // The copy's first frame, to look at.
  const std::string frame = folders_.PathOf("copy.png");
  recipe.back() += " options=firstframefile=" + frame;
  ForgetHelloBuild();
  ASSERT_EQ(RunRecipe(folders_, recipe), 0) << Output();
  ExpectHelloFrame(frame);
  // It ran as the hello example, in that game's data folder.
  const std::string log = ReadTestFile(folders_.PathOf("data/Quenmark Examples/Hello/logfile.txt"));
  EXPECT_NE(log.find("Hello, version 1.0.0.0."), std::string::npos) << log;
  EXPECT_NE(log.find("QuitGame: the window was closed"), std::string::npos) << log;
}

TEST_F(GuideRecipesTest, TheFontCommandMakesAFontFile) {
  const std::vector<std::string> recipe = ShellBlock("make_builtin_font");
  ASSERT_FALSE(recipe.empty()) << kDocument << " has lost its font command";
  ASSERT_EQ(RunRecipe(folders_, recipe), 0) << Output();
  const std::string font = ReadTestFile(folders_.PathOf("tree/examples/hello/assets/fonts/serif.mvec"));
  ASSERT_GE(font.size(), 12u) << Output();
  EXPECT_EQ(font.substr(0, 4), "MVC4");
  // Its glyph count: the converter's report, and the file's own.
  const int glyphs = static_cast<unsigned char>(font[4]) | static_cast<unsigned char>(font[5]) << 8;
  EXPECT_NE(Output().find(std::to_string(glyphs) + " glyphs"), std::string::npos) << Output();
  EXPECT_GT(glyphs, 300);
}

}  // namespace
}  // namespace TS50
