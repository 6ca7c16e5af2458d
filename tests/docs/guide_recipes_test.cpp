// The guide's shell recipes, run as written from the top of a scratch source tree whose build/release is
// the test's own build tree, with the hello example's program folder removed first, as in a tree where
// the example was never built: "make release GAME=..." builds the target the top-level makefile names
// for that game. The hello example's first frame then shows its button, the font command makes a font
// file, and a game shipped as the guide says needs no library beyond the packages it names.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/markdown.h"
#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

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
  if (!fs::is_symlink(tree / "build/release")) fs::create_symlink(kBuildTree, tree / "build/release");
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

// What the command writes on standard output; "" when it cannot be run.
std::string CommandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::string();
  std::string output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, got);
  return output;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The installed Debian package that holds the file (found under its own path or the one it leads to,
// with or without the "/usr" that merged folders add); "" for none.
std::string PackageOfFile(const std::string& path) {
  std::error_code error;
  const std::string real = fs::canonical(path, error).string();
  for (const std::string& candidate : {path, real, "/usr" + path, real.rfind("/usr/", 0) == 0 ? real.substr(4) : ""}) {
    if (candidate.empty()) continue;
    const std::string found = CommandOutput("dpkg -S " + Quoted(candidate) + " 2>/dev/null");
    if (!found.empty()) return found.substr(0, found.find_first_of(":,"));
  }
  return std::string();
}

// The packages and, through their Depends and Pre-Depends, every installed package they need (of a
// choice, the ones installed).
std::set<std::string> WithDependencies(const std::set<std::string>& packages) {
  std::set<std::string> closure;
  std::vector<std::string> pending(packages.begin(), packages.end());
  while (!pending.empty()) {
    const std::string package = pending.back();
    pending.pop_back();
    const std::string depends =
        CommandOutput("dpkg-query -W -f='${Depends}, ${Pre-Depends}' " + Quoted(package) + " 2>/dev/null");
    if (depends.empty() || !closure.insert(package).second) continue;
    std::string name;
    std::istringstream words(depends);
    for (std::string word; words >> word;) {
      // Names stand first in each alternative; versions, in brackets, and the separators are skipped.
      if (word.front() == '(' || word.back() == ')' || word == "|") continue;
      while (!word.empty() && (word.back() == ',' || word.back() == '|')) word.pop_back();
      word = word.substr(0, word.find(':'));
      if (!word.empty() && closure.count(word) == 0) pending.push_back(word);
    }
  }
  return closure;
}

// The runtime of a sanitizer this tree is built with: the shipped game is built in the same tree, so it
// links that runtime, which no player's machine needs (a release build has none). Any other
// sanitizer's runtime would be a fault of the build.
bool IsThisTreesSanitizerRuntime(const std::string& path) {
  std::vector<std::string> runtimes;
#if defined(__SANITIZE_ADDRESS__)
  runtimes = {"/libasan.", "/libubsan."};
#endif
#if defined(__SANITIZE_THREAD__)
  runtimes = {"/libtsan."};
#endif
  for (const std::string& runtime : runtimes) {
    if (path.find(runtime) != std::string::npos) return true;
  }
  return false;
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

  // Runs a recipe whose last line starts the hello example headless, saving its first frame; a longer limit
  // than the example's own, where its start met that, is added to the line (before its comment, if any).
  int RunHelloRecipe(const std::vector<std::string>& recipe) {
    const std::string log = folders_.PathOf("data/Quenmark Examples/Hello/logfile.txt");
    int status = -1;
    WithLongerLimitsWhileTheyMeetTheStart(kHelloLimitMs, [&](int limitMs) {
      std::vector<std::string> lines = recipe;
      std::string& line = lines.back();
      if (limitMs != kHelloLimitMs) {
        line.insert(std::min(line.find(" #"), line.size()), " options=headlessquitafterms=" + std::to_string(limitMs));
      }
      fs::remove(log);
      status = RunRecipe(folders_, lines);
      // Whatever the status: a run the limit met in a start that slow may even be cut short.
      const std::string text = ReadTestFile(log);
      // "time limit of N ms has passed", or "The headless time limit has passed." of a run cut short.
      return text.find("First frame saved") == std::string::npos && text.find("time limit") != std::string::npos;
    });
    return status;
  }

  // examples/hello/assets/settings.xml's "headlessquitafterms".
  static constexpr int kHelloLimitMs = 3000;

  TTempDataFolders folders_;
};

TEST_F(GuideRecipesTest, TheHelloExampleBuiltAsTheGuideSaysDrawsItsButtonOnItsFirstFrame) {
  const std::vector<std::string> recipe = ShellBlock("options=firstframefile=hello.png");
  ASSERT_FALSE(recipe.empty()) << kDocument << " has lost its first-frame command";
  ForgetHelloBuild();
  ASSERT_EQ(RunHelloRecipe(recipe), 0) << Output();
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
  ASSERT_EQ(RunHelloRecipe(recipe), 0) << Output();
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

// A game of one's own shipped as the guide says, from a game folder outside the tree (the hello example's
// assets, copied to ~/mygame): the shipped folder runs the game, and every shared library the executable
// loads comes from the Debian packages the guide tells the player to install, from what those depend on,
// or from the base system every Debian machine has. The sanitizers this test build links are its own.
TEST_F(GuideRecipesTest, AGameShippedAsTheGuideSaysNeedsNoLibraryBeyondThePackagesItNames) {
  const std::vector<std::string> recipe = ShellBlock("~/ship/mygame");
  ASSERT_FALSE(recipe.empty()) << kDocument << " has lost its shipping recipe";
  std::set<std::string> named = {"libc6", "libgcc-s1", "libstdc++6", "zlib1g"};
  // The words of the install command, from "install" to the line that does not go on with a backslash.
  const std::vector<std::string> install = ShellBlock("apt-get install");
  size_t packages = 0;
  bool inCommand = false;
  for (const std::string& line : install) {
    const size_t start = line.find("apt-get install");
    if (start != std::string::npos) inCommand = true;
    if (!inCommand) continue;
    std::istringstream words(line.substr(start == std::string::npos ? 0 : start + 15));
    for (std::string word; words >> word;) {
      if (word.front() != '-' && word != "\\") packages += named.insert(word).second;
    }
    if (line.empty() || line.back() != '\\') break;
  }
  ASSERT_GE(packages, 10u) << kDocument << " names no packages for the player's machine";
  // The game's folder, outside the tree; the example is built first, as the guide's make does.
  const std::string build = "cmake --build " + Quoted(kBuildTree.string()) + " --target example_hello >/dev/null";
  ASSERT_EQ(std::system(build.c_str()), 0);
  fs::create_directories(folders_.PathOf("home/mygame"));
  const std::string copy = "cp -rL " + Quoted((kHelloFolder / "assets").string()) + " " +
                           Quoted(folders_.PathOf("home/mygame/assets"));
  ASSERT_EQ(std::system(copy.c_str()), 0);
  ASSERT_EQ(RunRecipe(folders_, recipe), 0) << Output();

  const std::string shipped = folders_.PathOf("home/ship/mygame/game");
  ASSERT_TRUE(fs::exists(folders_.PathOf("home/ship/mygame/assets/settings.xml"))) << Output();
  const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(shipped) + " >/dev/null 2>" +
                          Quoted(folders_.PathOf("errors.txt"));
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadTestFile(folders_.PathOf("errors.txt"));
  const std::string log = ReadTestFile(folders_.PathOf("data/Quenmark Examples/Hello/logfile.txt"));
  EXPECT_NE(log.find("Hello, version 1.0.0.0."), std::string::npos) << log;

  const std::set<std::string> allowed = WithDependencies(named);
  const std::string libraries = CommandOutput("ldd " + Quoted(shipped));
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("not found"), std::string::npos) << libraries;
  std::istringstream lines(libraries);
  for (std::string line; std::getline(lines, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;  // the kernel's vdso
    const std::string path = line.substr(slash, line.find(' ', slash) - slash);
    if (IsThisTreesSanitizerRuntime(path)) continue;
    const std::string package = PackageOfFile(path);
    EXPECT_FALSE(package.empty()) << path << " belongs to no package";
    EXPECT_EQ(allowed.count(package), 1u) << path << " comes from " << package << ", which the guide does not name";
  }
}

}  // namespace
}  // namespace TS50
