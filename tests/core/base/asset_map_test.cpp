/*
 * Covers the named collection that sits on top of the asset manager and keeps its assets alive.
 * Names are stored with forward slashes, and an asset is loaded through the manager or handed in
 * ready-made. Typed look-up separates a missing name, which is logged, from an entry of another
 * kind, which gives null quietly. The fixture supplies factories and two indexed files, one for
 * each kind.
 */
#include "core/base/asset_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "tests/core/base/asset_fakes.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Logged by the manager, before the map adds its own line about the same name.
constexpr const char kNotFoundLine[] =
    "TAssetManager::LoadAsset: Failed to find assetName ui/none with any standard extension "
    "(jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)";

class AssetMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAssetManager::RegisterKind("png", {[this](const TString& name) -> std::shared_ptr<TAsset> {
                                          return std::make_shared<TFakeTexture>(name.CStr(), journal_);
                                        },
                                        nullptr});
    TAssetManager::RegisterKind("ogg", {[](const TString&) -> std::shared_ptr<TAsset> {
                                          return std::make_shared<TFakeSound>();
                                        },
                                        nullptr});
    // The files are written before the index is built, or the manager would not find them.
    ASSERT_TRUE(WriteFileTree(files_.PathOf("assets"), {{"ui/button.png", ""}, {"sfx/click.ogg", ""}}));
    InitFileSystem();
  }
  void TearDown() override {
    TAssetManager::UnregisterKind("png");
    TAssetManager::UnregisterKind("ogg");
  }

  TFileSystemSandbox files_;
  std::shared_ptr<TAssetJournal> journal_ = std::make_shared<TAssetJournal>();
  TAssetManager manager_;
  // Declared after the manager, so the map lets go of its assets while the manager still exists.
  TAssetMap map_;
};

TEST_F(AssetMapTest, AddAssetLoadsByNameWithSlashesOnly) {
  const std::shared_ptr<TAsset> button = map_.AddAsset("ui\\button");
  ASSERT_NE(button, nullptr);
  // Despite its name GetSound returns whichever kind the template argument asks for, here a
  // texture.
  EXPECT_EQ(map_.GetSound<TFakeTexture>("ui/button"), button);
  EXPECT_EQ(map_.GetSound<TFakeTexture>("ui\\button"), button);

  // AddAssets takes no count, so the null pointer marks the end of the list.
  const char* const names[] = {"sfx/click", "ui/button.png", nullptr};
  map_.AddAssets(names);
  // Entries are counted by name: "ui/button" and "ui/button.png" stand for the same file but are
  // two entries, and "sfx/click" is the third.
  EXPECT_EQ(map_.GetAssetCount(), 3u);
  EXPECT_NE(map_.GetSound<TFakeSound>("sfx/click"), nullptr);
}

TEST_F(AssetMapTest, AddAssetOfAMissingNameAddsItsOwnLineUnlessQuiet) {
  TLogCapture log;
  EXPECT_EQ(map_.AddAsset("ui/none"), nullptr);
  // A null asset means load by name, and quiet silences both the manager's line and the map's.
  EXPECT_EQ(map_.AddAsset("ui/none", nullptr, true), nullptr);
  EXPECT_THAT(log.Texts(), ElementsAre(kNotFoundLine, "TAssetMap::AddAsset: Error loading ui/none"));
  EXPECT_EQ(map_.GetAssetCount(), 0u);
}

TEST_F(AssetMapTest, GetSoundGivesSoundsOnly) {
  TLogCapture log;
  const auto sound = std::make_shared<TFakeSound>();
  // No file of this name exists; an asset handed in is stored without a load.
  map_.AddAsset("sfx/given", sound);
  map_.AddAsset("ui/button");
  EXPECT_EQ(map_.GetSound<TFakeSound>("sfx/given"), sound);
  EXPECT_EQ(map_.GetSound<TFakeSound>("ui/button"), nullptr);
  EXPECT_THAT(log.Texts(), IsEmpty());
}

TEST_F(AssetMapTest, GetSoundOfAMissingNameLogsAndLeavesNoEntry) {
  TLogCapture log;
  EXPECT_EQ(map_.GetSound<TFakeSound>("sfx/click"), nullptr);
  EXPECT_THAT(log.Texts(), ElementsAre("Sound asset not found: sfx/click"));
  EXPECT_EQ(map_.GetAssetCount(), 0u);

  // The same name now loads on first use and leaves an entry, and the log still holds just the
  // earlier line.
  map_.SetLoadOnDemand(true);
  EXPECT_NE(map_.GetSound<TFakeSound>("sfx/click"), nullptr);
  EXPECT_EQ(map_.GetAssetCount(), 1u);
  EXPECT_EQ(log.Texts().size(), 1u);
}

TEST_F(AssetMapTest, DestroyingTheMapReleasesItsAssets) {
  std::weak_ptr<TAsset> watch;
  {
    TAssetMap map;
    watch = map.AddAsset("ui/button");
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace TS50
