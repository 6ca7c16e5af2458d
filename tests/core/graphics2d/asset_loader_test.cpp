// The batch loader: masks with and without '*', Add against AddTree, exclusions, flag prefixes,
// nested atlas blocks (closed by Start when left open), the ".xml" companion rule, a missing table,
// failures, the batch holding its assets until the loader goes, and telling when it has settled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/loader_thread.h"
#include "core/graphics2d/asset_loader.h"
#include "core/graphics2d/texture_atlas.h"
#include "tests/core/graphics2d/atlas_fixture.h"

namespace TS50 {
namespace {

// Small images and one animation go into a file map, a Lua batch script is added to it, and a
// fresh loader runs that script. Running the script gathers names and builds the atlases whose
// blocks close; Start then queues the gathered names and closes blocks still open. Tests of masks
// and flags therefore stop after the run and compare names, while tests of loading call Start and
// wait for the loader thread before they read any state.
class AssetLoaderTest : public TAtlasFixture {
 protected:
  void SetUp() override {
    TAtlasFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    TAnimXmlFile walk = RowOfFramesXml("walk.png", 2, kFrameSize, kFrameSize);
    // The names are chosen to collide: uix.png shares the prefix "ui" without being in the folder,
    // and walking.png begins with the stem of walk.xml. Each image has its own id and size, which
    // tests that draw it repeat.
    files_ = {{"ui/a.png", PatternPng(1, 3, 3)},
              {"ui/btn.png", PatternPng(2, 4, 2)},
              {"ui/big1.png", PatternPng(3, 5, 5)},
              {"ui/big2.png", PatternPng(4, 6, 5)},
              {"ui/sub/c.png", PatternPng(5, 2, 7)},
              {"ui/walk.xml", WriteAnimationXml(walk)},
              {"ui/walk.png", RowSheetPng(2)},
              {"ui/walking.png", PatternPng(6, 2, 2)},
              {"uix.png", PatternPng(7, 2, 2)}};
  }

  // Writes scripts/batch.lua and runs it with the table name.
  bool Run(TAssetLoader& loader, const std::string& script, const char* table = "batch") {
    // The map outlives the call, so a second Run in one test replaces the script but keeps the
    // other files. Extra files must be added before Run.
    files_["scripts/batch.lua"] = script;
    UseFiles(files_);
    return loader.RunScript("scripts/batch.lua", table);
  }

  // Start is not called, so nothing gathered here is loaded. The names are copied out because the
  // loader dies on return.
  std::vector<std::string> Collected(const std::string& script, const char* table = "batch") {
    TAssetLoader loader;
    EXPECT_TRUE(Run(loader, script, table)) << script;
    std::vector<std::string> names;
    for (const TString& name : loader.GetCollectedNames()) names.emplace_back(name.CStr());
    return names;
  }

  // Gives null when no asset has that name, which callers must check; otherwise the load has been
  // waited for and its state can be read.
  std::shared_ptr<TTextureAtlas> Atlas(const char* name) {
    auto atlas = AssetCast<TTextureAtlas>(manager_->FindAsset(name));
    if (atlas) WaitForLoad(*atlas);
    return atlas;
  }

  std::map<std::string, std::string> files_;
};

using TNames = std::vector<std::string>;
// Results are compared in order, so this list is sorted by bytes: '.' comes before 'i', which puts
// walk.xml ahead of walking.png. Both walk.xml and its images are listed because companions are
// dropped only at Start.
const TNames kAllUi = {"ui/a.png", "ui/big1.png", "ui/big2.png", "ui/btn.png", "ui/sub/c.png",
                       "ui/walk.png", "ui/walk.xml", "ui/walking.png"};

TEST_F(AssetLoaderTest, MasksExclusionsAndFlagsCollectTheNames) {
  struct TCase {
    const char* what;
    std::string script;
    TNames expected;
  };
  // Flags are looked up from the nearest key sorting before the name, then backwards while keys
  // are prefixes. With the keys 'u', 'ui/' and 'ui/a', the name ui/a.png meets all three and gets
  // two,three,one. The name ui/btn.png meets 'ui/a' first, which is no prefix, so it gets nothing,
  // although 'ui/' would fit.
  const std::vector<TCase> cases = {
      {"a folder with '*'", "batch = {'ui/*'}", kAllUi},
      {"the same folder without", "batch = {'ui/'}", kAllUi},
      {"a prefix without '/'", "batch = {'ui'}", [] {
         // Appending keeps the order, since 'x' sorts after '/'.
         TNames names = kAllUi;
         names.push_back("uix.png");
         return names;
       }()},
      {"an exclusion in the table", "batch = {'ui/', '-ui/big*'}",
       {"ui/a.png", "ui/btn.png", "ui/sub/c.png", "ui/walk.png", "ui/walk.xml", "ui/walking.png"}},
      {"nested lists and functions", "batch = {{'ui/sub/'}, function() Add('ui/a') end}", {"ui/a.png", "ui/sub/c.png"}},
      {"Add takes only the folder itself", "Add('ui/')",
       {"ui/a.png", "ui/big1.png", "ui/big2.png", "ui/btn.png", "ui/walk.png", "ui/walk.xml", "ui/walking.png"}},
      {"AddTree takes the whole tree", "AddTree('ui/*')", kAllUi},
      {"Exclude and ExcludeTree", "AddTree('ui/') Exclude('ui/big') ExcludeTree('ui/sub/') Exclude('ui/w*')",
       {"ui/a.png", "ui/btn.png"}},
      {"an exclusion of what is absent", "Add('ui/a') Exclude('ui/btn')", {"ui/a.png"}},
      {"flag prefixes, the innermost first",
       "SetFlags('ui/', 'noqueue') SetFlags('ui/btn', 'slow') Add('ui/a') Add('ui/btn')",
       {"ui/a.png?noqueue", "ui/btn.png?slow,noqueue"}},
      {"a flag for the whole name does not apply", "SetFlags('ui/a.png', 'never') Add('ui/a')", {"ui/a.png"}},
      {"flagged names survive an exclusion", "SetFlags('ui/', 'noqueue') Add('ui/a') Exclude('ui/a')",
       {"ui/a.png?noqueue"}},
      {"the walk back stops at the first key that is not a prefix",
       "SetFlags('u', 'one') SetFlags('ui/a', 'two') SetFlags('ui/', 'three') Add('ui/btn') Add('ui/a')",
       {"ui/a.png?two,three,one", "ui/btn.png"}},
      {"a global named file or exclude is overwritten",
       "file = 'ui/a.png' exclude = true batch = {'ui/sub/'}", {"ui/sub/c.png"}},
  };
  // Each case gets its own loader, so flags and exclusions can't leak into the next one.
  for (const TCase& c : cases) {
    // Scripts that only call the functions have no table to load.
    const char* table = c.script.find("batch =") != std::string::npos ? "batch" : "";
    EXPECT_EQ(Collected(c.script, table), c.expected) << c.what;
  }
}

TEST_F(AssetLoaderTest, AMissingOrWrongTableFailsWithWhatTheScriptAdded) {
  TAssetLoader missing;
  EXPECT_FALSE(Run(missing, "Add('ui/a')", "batch"));
  EXPECT_EQ(missing.GetCollectedNames(), std::vector<TString>{"ui/a.png"});

  TAssetLoader wrong;
  // A string is not accepted in place of a table, even though the same string is a valid entry
  // inside one.
  EXPECT_FALSE(Run(wrong, "batch = 'ui/'", "batch"));
  EXPECT_TRUE(wrong.GetCollectedNames().empty());

  TAssetLoader broken;
  EXPECT_FALSE(Run(broken, "this is not Lua", "batch"));

  TAssetLoader noFile;
  EXPECT_FALSE(noFile.RunScript("scripts/absent.lua", "batch"));

  // An error inside Load goes to the error reporter; the names before it stay.
  TAssetLoader failing;
  // The run still counts as successful, unlike one with a missing table. The third entry is not
  // reached, so ui/a.png is absent below.
  EXPECT_TRUE(Run(failing, "batch = {'ui/sub/', function() error('boom') end, 'ui/a'}"));
  EXPECT_EQ(failing.GetCollectedNames(), std::vector<TString>{"ui/sub/c.png"});
  EXPECT_TRUE(log_.Mentions("boom")) << log_.Contents();

  // Without a table name the script alone collects.
  TAssetLoader scriptOnly;
  EXPECT_TRUE(Run(scriptOnly, "Add('ui/a')", ""));
  EXPECT_EQ(scriptOnly.GetCollectedNames(), std::vector<TString>{"ui/a.png"});
}

TEST_F(AssetLoaderTest, StartLoadsTheBatchWithoutXmlCompanionsAndHoldsIt) {
  // The mask 'ui/' matches this file too, so it is collected like the rest and fails only when
  // Start tries to load it.
  files_["ui/notes.txt"] = "no asset kind";
  auto loader = std::make_unique<TAssetLoader>();
  ASSERT_TRUE(Run(*loader, "batch = {'ui/'}"));
  loader->Start();
  // Start uses up the list of names; from here on the batch is known by the assets it holds.
  EXPECT_TRUE(loader->GetCollectedNames().empty());
  // ui/walk.xml keeps ui/walk.png and ui/walking.png out; ui/notes.txt gives no asset.
  EXPECT_EQ(loader->GetHeldAssetCount(), 6u);
  EXPECT_TRUE(log_.Mentions("TAssetLoader Failed to load ui/notes.txt")) << log_.Contents();
  EXPECT_EQ(TTexture::Find("ui/walking.png"), nullptr);
  EXPECT_NE(TAnimatedTexture::Cast(manager_->FindAsset("ui/walk.xml")), nullptr);

  std::shared_ptr<TAsset> a = manager_->FindAsset("ui/a.png");
  ASSERT_NE(a, nullptr);
  WaitForLoad(*a);
  EXPECT_EQ(a->GetLoadState(), TAssetLoadState::kLoaded);
  // The test's own reference must go first, or it could keep the asset alive and the next lookup
  // would prove nothing about the batch.
  a.reset();
  manager_->Update();
  EXPECT_NE(manager_->FindAsset("ui/a.png"), nullptr);  // the batch holds it
  loader.reset();
  manager_->Update();
  EXPECT_EQ(manager_->FindAsset("ui/a.png"), nullptr);
}

TEST_F(AssetLoaderTest, NestedAtlasBlocksBuildOneAtlasUnderTheOuterName) {
  TAssetLoader loader;
  ASSERT_TRUE(Run(loader,
                  "batch = {AsAtlas{name = 'outer', AsAtlas{name = 'inner', 'ui/sub/'}, 'ui/btn'}, 'ui/a'}"));
  // Closing the outer block builds the atlas while the script runs, so it is counted without
  // Start. Files packed into it stay out of the collected names.
  EXPECT_EQ(loader.GetAtlasCount(), 1u);
  EXPECT_EQ(loader.GetCollectedNames(), std::vector<TString>{"ui/a.png"});
  auto atlas = Atlas("outer");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(manager_->FindAsset("inner"), nullptr);
  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded);
  // Ids and sizes repeat those given in SetUp and must change with them. For image 5 the pixel at
  // x 1, y 6 has to read back as 0xFF050106.
  for (auto [name, id, w, h] : {std::tuple("ui/sub/c.png", 5, 2, 7), std::tuple("ui/btn.png", 2, 4, 2)}) {
    auto proxy = FindProxy(name);
    ASSERT_NE(proxy, nullptr) << name;
    EXPECT_EQ(proxy->GetTarget(), atlas->GetPages()[0]);
    EXPECT_EQ(Drawn(*proxy), Pattern(id, w, h)) << name;
  }

  // An unnamed outer block takes the inner one's name; an empty block leaves no name behind.
  TAssetLoader second;
  ASSERT_TRUE(Run(second, "batch = {AsAtlas{name = 'empty', 'none/'}, AsAtlas{AsAtlas{name = 'named', 'ui/big1'}}}"));
  // Two outer blocks ran, but 'none/' matches no file, so only the second one counts.
  EXPECT_EQ(second.GetAtlasCount(), 1u);
  EXPECT_EQ(manager_->FindAsset("empty"), nullptr);
  ASSERT_NE(Atlas("named"), nullptr);
  EXPECT_NE(FindProxy("ui/big1"), nullptr);
}

TEST_F(AssetLoaderTest, StartClosesEveryAtlasBlockLeftOpen) {
  // The error leaves two blocks open; Start packs what they collected.
  TAssetLoader loader;
  ASSERT_TRUE(Run(loader, "batch = {AsAtlas{name = 'open', AsAtlas{'ui/sub/', function() error('stop') end}}}"));
  // The error skips both closing calls, so nothing is built yet, though the run itself succeeded.
  EXPECT_EQ(loader.GetAtlasCount(), 0u);
  loader.Start();
  EXPECT_EQ(loader.GetAtlasCount(), 1u);
  auto atlas = Atlas("open");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_NE(FindProxy("ui/sub/c.png"), nullptr);

  // A close without an open block: what follows is collected for an atlas, built at Start.
  TAssetLoader unmatched;
  ASSERT_TRUE(Run(unmatched, "_EndAtlas() Add('ui/big2')", ""));
  EXPECT_TRUE(unmatched.GetCollectedNames().empty());
  unmatched.Start();
  // No block gave a name, so the atlas is checked by count and not looked up.
  EXPECT_EQ(unmatched.GetAtlasCount(), 1u);
}

// A batch has settled once its loads and its atlas have: while the loader thread is held none of them
// can.
TEST_F(AssetLoaderTest, IsLoadedOnceItsAssetsAndAtlasesHaveSettled) {
  // A loader with no batch has nothing to wait for and counts as loaded.
  EXPECT_TRUE(TAssetLoader().IsLoaded());
  TLoader* thread = TLoader::GetInstance();
  ASSERT_NE(thread, nullptr);
  // Pausing has to come before Start; otherwise the thread could finish the small batch before the
  // check that it is still loading.
  thread->PauseForDeviceLoss();
  TAssetLoader loader;
  ASSERT_TRUE(Run(loader, "batch = {AsAtlas{name = 'settling', 'ui/sub/'}, 'ui/a', 'ui/btn'}"));
  loader.Start();
  EXPECT_FALSE(loader.IsLoaded());
  // The waits below depend on this: with the thread still held they would spin until their time
  // guard ran out.
  thread->ResumeAfterDeviceReset();
  auto atlas = Atlas("settling");
  ASSERT_NE(atlas, nullptr);
  for (const char* name : {"ui/a.png", "ui/btn.png"}) {
    std::shared_ptr<TAsset> asset = manager_->FindAsset(name);
    ASSERT_NE(asset, nullptr) << name;
    WaitForLoad(*asset);
  }
  // ui/sub/c.png needs no wait of its own, as it is packed into the atlas. With all three waits
  // done, the answer no longer depends on timing.
  EXPECT_TRUE(loader.IsLoaded());
}

}  // namespace
}  // namespace TS50
