// The sample-asset generator: the same bytes on every run, and every file it makes loads in the running
// game at its size, length or frame count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/render/image_codecs.h"
#include "core/render/texture.h"
#include "core/sound/ogg_data_source.h"
#include "launch/app_shell.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// The path is relative to the assets folder and serves twice: as a file name the generator must
// write and as the name the game loads. The alpha flag is checked both ways, so an opaque picture
// that gains transparency fails too.
struct TPicture {
  const char* path;
  int width, height;
  bool alpha;
};
// The list has to be complete, because EveryRunWritesTheSameFiles compares it, together with the
// two tables below, with the exact set of files written. A new asset needs a row in one of them.
const TPicture kPictures[] = {
    {"images/background.png", 1024, 768, false},
    {"images/sky.png", 512, 256, false},
    {"images/items/key.png", 128, 64, true},
    {"images/items/chest.png", 6 * 192, 176, true},
    {"images/items/lever.png", 128, 128, true},
    {"images/items/dial.png", 128, 128, true},
    {"images/items/gem.png", 64, 64, true},
    {"images/items/coin.png", 48, 48, true},
    {"images/ui/button_normal.png", 220, 60, true},
    {"images/ui/button_pressed.png", 220, 60, true},
    {"images/ui/button_rollover.png", 220, 60, true},
    {"images/ui/button_on.png", 220, 60, true},
    {"images/ui/dialog_frame.png", 560, 400, true},
    {"images/ui/dialog_small.png", 360, 220, true},
    {"images/ui/slider_railtop.png", 20, 10, true},
    {"images/ui/slider_railmid.png", 20, 32, true},
    {"images/ui/slider_railbot.png", 20, 10, true},
    {"images/ui/slider_thumb.png", 28, 36, true},
    {"images/ui/slider_thumb_rollover.png", 28, 36, true},
    {"images/ui/cursor.png", 32, 32, true},
    {"images/fx/dot_soft.png", 32, 32, true},
    {"images/fx/dot_hard.png", 16, 16, true},
    {"images/fx/spark.png", 32, 32, true},
    {"images/fx/smoke.png", 64, 64, true},
    {"images/workshop/window_frame.png", 320, 328, true},
    {"images/workshop/door.png", 5 * 176, 320, true},
    {"images/workshop/safe.png", 256, 256, true},
    {"images/workshop/safe_open.png", 256, 256, true},
    {"images/workshop/safe_dial.png", 120, 120, true},
    {"images/workshop/note.png", 160, 200, true},
    {"images/workshop/inventory_bar.png", 1024, 96, true},
    {"images/workshop/arrow.png", 64, 64, true},
    {"images/vault/background.png", 1024, 768, false},
};

// The frames lie side by side in one row of the sheet, so the sheet is frames * frameWidth wide: 6
// * 192 = 1152 for the chest, which must agree with its row in kPictures.
struct TAnimationFile {
  const char* path;
  int frames, frameWidth, frameHeight;
};
const TAnimationFile kAnimations[] = {
    {"images/items/chest.xml", 6, 192, 176},
    {"images/workshop/door.xml", 5, 176, 320},
};

// LoadEverything accepts a length within a millisecond of this one, while the channel count must
// match exactly.
struct TSoundFile {
  const char* path;
  float seconds;
  int channels;
};
const TSoundFile kSounds[] = {
    {"audio/sfx/click.ogg", 0.08f, 1},          {"audio/sfx/key_pickup.ogg", 0.8f, 1},
    {"audio/sfx/chest_open.ogg", 1.6f, 1},      {"audio/sfx/lever.ogg", 0.6f, 1},
    {"audio/sfx/coin.ogg", 0.7f, 1},            {"audio/sfx/sfx_typing_01.ogg", 0.1f, 1},
    {"audio/sfx/sfx_typing_02.ogg", 0.1f, 1},   {"audio/music/workshop_loop.ogg", 9.6f, 2},
};

// Every file below the folder: relative path -> bytes.
std::map<std::string, std::string> ReadTree(const fs::path& folder) {
  // A map keeps its keys sorted, which lets the tests compare names in order without sorting what
  // was read.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps line-end bytes untranslated, so the comparison sees exactly what was
    // written.
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// `files`: the generator's further arguments, the only files to write.
bool Generate(const fs::path& folder, const std::string& files = "") {
  // The quotes keep a folder with spaces as one argument. The file names stay unquoted on purpose:
  // the shell splits them at spaces into separate arguments, so no single name may contain one.
  const std::string command = std::string(SAMPLE_ASSET_GENERATOR) + " '" + folder.string() + "' " + files + " 2>&1";
  return std::system(command.c_str()) == 0;
}

// One run of the generator into program/assets, shared by the tests (a run takes seconds).
class SampleAssetsTest : public ::testing::Test {
 protected:
  // The result is only stored here; SetUp checks it before each test.
  static void SetUpTestSuite() {
    folders_ = new TTempDataFolders;
    generated_ = Generate(Assets());
  }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on to read a
  // half-written folder.
  void SetUp() override { ASSERT_TRUE(generated_); }

  // Valid only between SetUpTestSuite and TearDownTestSuite, as it dereferences folders_.
  static fs::path Assets() { return folders_->PathOf("program/assets"); }

  static TTempDataFolders* folders_;
  static bool generated_;
};

TTempDataFolders* SampleAssetsTest::folders_ = nullptr;
bool SampleAssetsTest::generated_ = false;

TEST_F(SampleAssetsTest, EveryRunWritesTheSameFiles) {
  const TTempFolder second;
  ASSERT_TRUE(Generate(second.Path()));
  const std::map<std::string, std::string> first = ReadTree(Assets());
  const std::map<std::string, std::string> again = ReadTree(second.Path());
  std::vector<std::string> expected;
  for (const TPicture& picture : kPictures) expected.push_back(picture.path);
  for (const TAnimationFile& animation : kAnimations) expected.push_back(animation.path);
  for (const TSoundFile& sound : kSounds) expected.push_back(sound.path);
  // The tables are grouped by kind, not by name, while the map yields sorted names; without this
  // the comparison would fail on order alone.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : first) names.push_back(name);
  EXPECT_EQ(names, expected);
  // Equal sizes, plus finding each first-run name in the second run below, prove that both runs
  // wrote the same set of names.
  ASSERT_EQ(first.size(), again.size());
  for (const auto& [name, bytes] : first) {
    const auto other = again.find(name);
    ASSERT_NE(other, again.end()) << name;
    // Comparing inside EXPECT_TRUE prints the file's name on failure; EXPECT_EQ would dump the
    // binary contents.
    EXPECT_TRUE(bytes == other->second) << name << " differs between runs";
  }
}

// An example game takes a few of the files: only those are written, with the same bytes; a name the
// generator does not make writes nothing.
TEST_F(SampleAssetsTest, NamedFilesAreTheOnlyOnesWritten) {
  const TTempFolder some;
  ASSERT_TRUE(Generate(some.Path(), "images/background.png audio/sfx/click.ogg"));
  const std::map<std::string, std::string> written = ReadTree(some.Path());
  const std::map<std::string, std::string> everything = ReadTree(Assets());
  ASSERT_EQ(written.size(), 2u);
  for (const auto& [name, bytes] : written) EXPECT_TRUE(bytes == everything.at(name)) << name;

  const TTempFolder unknown;
  // One known name stands beside the unknown one, so the generator has to refuse the whole request
  // before writing the background.
  EXPECT_FALSE(Generate(unknown.Path(), "images/background.png images/unicorn.png"));
  EXPECT_TRUE(ReadTree(unknown.Path()).empty());
}

// The checks run inside the game's start-up, where the SDK knows every kind of asset.
std::vector<std::string> gProblems;

// Problems are collected instead of asserted, so one start of the game reports every bad file.
// GoogleTest's fatal assertions would not compile in LoadEverything anyway, since it returns a
// value.
void Check(bool ok, const std::string& problem) {
  if (!ok) gProblems.push_back(problem);
}

bool LoadEverything(const char*) {
  // Textures load onto the graphics device, which the display mode makes.
  TAppShell::Get()->SetDisplayMode(320, 240, false, false, 0);
  TAssetManager* assets = TAssetManager::GetInstance();
  for (const TPicture& picture : kPictures) {
    const auto texture = AssetCast<TTexture>(assets->LoadAsset(picture.path, true, false));
    Check(texture != nullptr, std::string(picture.path) + " does not load");
    // The failure is already recorded; going on would dereference null, and the remaining pictures
    // still get their turn.
    if (texture == nullptr) continue;
    Check(texture->GetWidth() == picture.width && texture->GetHeight() == picture.height,
          std::string(picture.path) + " is " + std::to_string(texture->GetWidth()) + " x " +
              std::to_string(texture->GetHeight()));
    Check(texture->HasAlpha() == picture.alpha, std::string(picture.path) + (picture.alpha ? " lacks" : " has") + " alpha");
  }
  for (const TAnimationFile& file : kAnimations) {
    const auto animation = TAnimatedTexture::Get(file.path, true);
    Check(animation != nullptr, std::string(file.path) + " does not load");
    if (animation == nullptr) continue;
    animation->EnsureLoaded();
    Check(animation->GetFrameCount() == file.frames, std::string(file.path) + " has the wrong frame count");
    const TRect last = animation->GetFrameSourceRect(file.frames - 1);
    // For the chest the last of 6 frames must be the rectangle from (960, 0) to (1152, 176), as 5
    // * 192 = 960. A wrong cell size or a shifted order shows up here even when the frame count is
    // right.
    Check(last == TRect((file.frames - 1) * file.frameWidth, 0, file.frames * file.frameWidth, file.frameHeight),
          std::string(file.path) + ": the last frame is not the sheet's last cell");
    const auto sheet = animation->GetAnimationData().sheet;
    Check(sheet != nullptr && sheet->GetWidth() == file.frames * file.frameWidth,
          std::string(file.path) + ": the sheet does not load");
    // Both animation files must define these two timelines.
    for (const char* timeline : {"main", "close"}) {
      Check(animation->GetAnimation(timeline) != nullptr, std::string(file.path) + " lacks the timeline " + timeline);
    }
  }
  for (const TSoundFile& file : kSounds) {
    TOggDataSource source;
    const bool opened = source.Open(file.path, false);
    Check(opened, std::string(file.path) + " does not open");
    if (!opened) continue;
    Check(std::fabs(source.GetDuration() - file.seconds) < 0.001f && source.GetChannels() == file.channels,
          std::string(file.path) + " lasts " + std::to_string(source.GetDuration()) + " s");
  }
  return false;
}

bool IgnoreEvent(const TSystemEvent*) { return true; }
void Nothing() {}
void NoUpdate(float) {}

TEST_F(SampleAssetsTest, EveryFileLoadsInTheGame) {
  // The list is global, so problems from an earlier run in the same process would otherwise count
  // again.
  gProblems.clear();
  ResetSettings();
  SetSetting("programdir", (folders_->PathOf("program") + "/").c_str());
  SetSetting("publisher", "Tests");
  SetSetting("gamename", "SampleAssetsTest");
  SetSetting("headless", "1");
  // No time limit: loading every file may take longer than one on a busy machine.
  SetSetting("headlessquitafterms", "0");
  // The init answers false once it has loaded everything, so the frame loop is skipped: a failed start.
  EXPECT_EQ(RunApplication("game --multiple", LoadEverything, IgnoreEvent, Nothing, NoUpdate, Nothing, false),
            kExitFailedStart);
  // Comparing with an empty vector makes a failure print each problem collected.
  EXPECT_EQ(gProblems, std::vector<std::string>());
  // Settings, log and file system are shared by the whole process, so they are reset for the tests
  // that follow.
  ResetDebugLog();
  ResetSettings();
  ResetFileSystem();
}

TEST_F(SampleAssetsTest, TheSkyTilesAcross) {
  // Its last column runs on into its first as smoothly as neighbouring columns do.
  ResetFileSystem();
  TPixelBuffer sky;
  bool transparency = false;
  ASSERT_TRUE(LoadPng(("::" + (Assets() / "images/sky.png").string()).c_str(), &sky, &transparency));
  // Gives the mean difference per colour value between two columns, over the three low bytes of
  // each pixel; the top byte is left out. With 256 rows there are 768 values, so a sum of 1536
  // gives 2.0. The casts to int come before the subtraction, which would wrap around on unsigned
  // values.
  const auto columnDifference = [&sky](int a, int b) {
    int sum = 0;
    for (int y = 0; y < sky.Height(); ++y) {
      for (int shift : {0, 8, 16}) {
        sum += std::abs(static_cast<int>((sky.Row(y)[a] >> shift) & 0xFF) - static_cast<int>((sky.Row(y)[b] >> shift) & 0xFF));
      }
    }
    return static_cast<double>(sum) / (sky.Height() * 3);
  };
  double largestInside = 0;
  // Starts at 1 because each column is compared with the one to its left; the pair that wraps
  // around is left for the check below.
  for (int x = 1; x < sky.Width(); ++x) largestInside = std::max(largestInside, columnDifference(x - 1, x));
  EXPECT_LE(columnDifference(sky.Width() - 1, 0), largestInside);
  // The sides are powers of two.
  EXPECT_EQ(sky.Width() & (sky.Width() - 1), 0);
  // Subtracting 1 flips the lowest set bit and those beneath it, so the result is zero only when a
  // single bit was set: 256 & 255 is 0, but 384 & 383 is 256.
  EXPECT_EQ(sky.Height() & (sky.Height() - 1), 0);
}

}  // namespace
}  // namespace TS50
