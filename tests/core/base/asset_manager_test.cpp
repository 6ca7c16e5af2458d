/*
 * Exercises the asset cache and the path from a requested name to an asset object. The fixture
 * registers factories for a few extensions, and a shared journal records what they and the fake
 * assets do, so a test can check which calls happened and in what order. A load request is matched
 * against the indexed files, handed to the factory of the extension found, and cached under the
 * name as requested. The cache does not keep assets alive, so tests hold their own references.
 * Device loss, device restore and shut-down are checked for ordering and for calls back into the
 * manager.
 */
#include "core/base/asset_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/base/file_index.h"
#include "core/base/loader_thread.h"
#include "tests/core/base/asset_fakes.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A scene-file stand-in holding one child, "door".
class TFakeContainer : public TFakeAsset {
 public:
  // AssetCast<TFakeContainer> in the p3d functions below relies on this kind.
  TS50_ASSET_KIND(TFakeContainer, TFakeAsset)

  TFakeContainer(const std::string& name, const std::shared_ptr<TAssetJournal>& journal)
      : TFakeAsset(name, journal), door_(std::make_shared<TFakeAsset>("door", journal)) {}

  // Hands out the same shared pointer on each call, which lets a test compare children by address.
  // Other names give null.
  std::shared_ptr<TAsset> Child(const TString& name) const { return name == "door" ? door_ : nullptr; }

 private:
  std::shared_ptr<TAsset> door_;
};

// The kind registry is static while the manager belongs to one test, so SetUp and TearDown must
// register and unregister the same extensions.
class AssetManagerTest : public ::testing::Test {
 protected:
  static constexpr const char* kPlainKinds[] = {"xml", "png", "ogg"};

  void SetUp() override {
    manager_.Update();
    for (const char* extension : kPlainKinds) {
      // The journal line holds the full name the manager passes, extension and options included.
      // The factory does not put the asset into the cache itself, so finding it there later shows
      // that LoadAsset did so.
      TAssetManager::RegisterKind(extension, {[this](const TString& name) -> std::shared_ptr<TAsset> {
                                                journal_->Record(std::string("make ") + name.CStr());
                                                return std::make_shared<TFakeAsset>(name.CStr(), journal_);
                                              },
                                              nullptr});
    }
    // Like the scene-file factory: a cached container is returned as it is.
    TAssetManager::RegisterKind(
        "p3d", {[this](const TString& name) -> std::shared_ptr<TAsset> {
                  // Without this look-up a second request for a child would build a second
                  // container, and the child would be a different object.
                  if (std::shared_ptr<TAsset> cached = manager_.FindAsset(name)) return cached;
                  journal_->Record(std::string("make ") + name.CStr());
                  auto container = std::make_shared<TFakeContainer>(name.CStr(), journal_);
                  // Registered under its own name without aliases, so a short name such as
                  // "scenes/room" has to come from LoadAsset.
                  manager_.RegisterAsset(name, container, false);
                  scenesInUse_.push_back(container);
                  return container;
                },
                [this](const std::shared_ptr<TAsset>& container, const TString& child) -> std::shared_ptr<TAsset> {
                  // Recorded before the cast, so the journal shows the request even when no child
                  // is found.
                  journal_->Record(std::string("child ") + child.CStr());
                  const auto scene = AssetCast<TFakeContainer>(container);
                  return scene ? scene->Child(child) : nullptr;
                }});
  }

  // The registered functions capture this fixture, so they must be gone before it is destroyed.
  void TearDown() override {
    for (const char* extension : kPlainKinds) TAssetManager::UnregisterKind(extension);
    TAssetManager::UnregisterKind("p3d");
  }

  // A fresh assets folder holding these files, indexed.
  void UseFiles(const std::map<std::string, std::string>& files) {
    // The files must be on disk before InitFileSystem, since the index is built from them.
    files_.reset();
    files_.emplace();
    ASSERT_TRUE(WriteFileTree(files_->PathOf("assets"), files));
    InitFileSystem();
  }

  std::shared_ptr<TFakeAsset> Make(const std::string& name) { return std::make_shared<TFakeAsset>(name, journal_); }

  std::vector<std::string> Events() const { return journal_->Events(); }

  // Empty until UseFiles is called, and replaced on each call, so one test can go through several
  // file trees.
  std::optional<TFileSystemSandbox> files_;
  std::shared_ptr<TAssetJournal> journal_ = std::make_shared<TAssetJournal>();
  // Keeps the containers alive, as the users of a scene would.
  std::vector<std::shared_ptr<TAsset>> scenesInUse_;
  // Declared last and therefore destroyed first: its shut-down still calls the live assets, and
  // the scenes and the journal are there for it.
  TAssetManager manager_;
};

TEST_F(AssetManagerTest, RegisterAssetAddsTheShortNamesOnlyWithAliases) {
  struct TCase {
    const char* name;
    bool aliases;
    std::vector<const char*> cached;
    std::vector<const char*> absent;
  };
  // With aliases, "ui/button.png?noqueue" is also cached without its options and then without its
  // extension. "ui/button?noqueue" is absent because the options go first. The second row expects
  // two names to be absent that the first row cached, so it also depends on the first asset having
  // expired.
  const TCase cases[] = {
      {"ui/button.png?noqueue", true, {"ui/button.png?noqueue", "ui/button.png", "ui/button"}, {"ui/button?noqueue"}},
      {"ui/button.png?noqueue", false, {"ui/button.png?noqueue"}, {"ui/button.png", "ui/button"}},
      {"ui/button", true, {"ui/button"}, {"ui"}},
      // A '.' in a folder name is no extension.
      {"maps.v2/start", true, {"maps.v2/start"}, {"maps"}},
      {"fonts/body.mvec[12]", true, {"fonts/body.mvec[12]"}, {"fonts/body.mvec[12", "fonts/body"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's asset is dropped at the end of its turn, so its names expire.
    auto asset = Make(c.name);
    manager_.RegisterAsset(c.name, asset, c.aliases);
    for (const char* name : c.cached) EXPECT_EQ(manager_.FindAsset(name), asset) << name;
    for (const char* name : c.absent) EXPECT_EQ(manager_.FindAsset(name), nullptr) << name;
  }
}

TEST_F(AssetManagerTest, LaterVariantTakesOverTheShortNames) {
  auto slow = Make("slow");
  auto fast = Make("fast");
  // The full names differ, so both variants stay cached. Both produce the aliases "ui/b.png" and
  // "ui/b", and the second registration overwrites the first.
  manager_.RegisterAsset("ui/b.png?slow", slow, true);
  manager_.RegisterAsset("ui/b.png?fast", fast, true);
  EXPECT_EQ(manager_.FindAsset("ui/b.png?slow"), slow);
  EXPECT_EQ(manager_.FindAsset("ui/b.png"), fast);
  EXPECT_EQ(manager_.FindAsset("ui/b"), fast);

  // Removes exactly the name given; the shorter alias and the full names keep their entries.
  manager_.UnregisterAsset("ui/b.png");
  EXPECT_EQ(manager_.FindAsset("ui/b.png"), nullptr);
  EXPECT_EQ(manager_.FindAsset("ui/b"), fast);
}

TEST_F(AssetManagerTest, FindAssetGivesNothingOnceTheLastReferenceIsGone) {
  auto asset = Make("a");
  manager_.RegisterAsset("ui/a.png", asset, true);
  // The cache holds weak references, so the entry and its alias are still registered but lead to
  // nothing.
  asset.reset();
  EXPECT_EQ(manager_.FindAsset("ui/a.png"), nullptr);
  EXPECT_EQ(manager_.FindAsset("ui/a"), nullptr);
}

TEST_F(AssetManagerTest, DeviceLostReachesEachLiveNameAndSurvivesAnAssetDroppingItsOwnEntry) {
  auto first = Make("first");
  auto second = Make("second");
  auto gone = Make("gone");
  manager_.RegisterAsset("a", first, false);
  // A second name for the same asset. Notification goes by name and not by asset, so "first" is
  // told twice.
  manager_.RegisterAsset("a2", first, false);
  manager_.RegisterAsset("b", gone, false);
  manager_.RegisterAsset("c", second, false);
  // The name "b" stays registered with an expired asset, which the walk has to skip.
  gone.reset();
  // An asset may call back into the manager, even to drop the entry being visited.
  first->SetDuringDeviceLost([this] { manager_.UnregisterAsset("a"); });

  manager_.OnDeviceLost();
  // The first "lost first" comes from "a", which removes itself during that call. The walk still
  // goes on to "a2" and "c".
  EXPECT_THAT(Events(), ElementsAre("lost first", "lost first", "lost second"));
  EXPECT_EQ(manager_.FindAsset("a"), nullptr);
  EXPECT_EQ(manager_.FindAsset("a2"), first);
}

// Uses its own manager instead of the fixture, because the manager must be destroyed in the middle
// of the test. The gate holds the load open on the loader thread, the destructor is started, and
// the journal then shows whether it waited for the load.
TEST(AssetManagerShutDownTest, TheLoadInProgressEndsBeforeTheAssetsLoseTheirDevice) {
  auto journal = std::make_shared<TAssetJournal>();
  TGate gate;
  // Atomic because the thread running the shut-down sets it while the opener thread polls it.
  std::atomic<bool> lost{false};
  std::optional<TAssetManager> manager(std::in_place);
  auto asset = std::make_shared<TFakeAsset>("a", journal);
  asset->SetGate(&gate);
  asset->SetDuringLoad([&] { journal->Record("loaded a"); });
  asset->SetDuringDeviceLost([&] { lost = true; });
  manager->RegisterAsset("a", asset, false);
  asset->Load(false);
  // Makes sure the load has reached the gate. Otherwise the shut-down could begin before there is
  // a load in progress to wait for.
  ASSERT_TRUE(gate.WaitForArrivals(1));
  // Opens the gate once the shut-down has asked the loader to stop (or, when
  // it did not, once the asset has lost its device in the middle of the load).
  TLoader* loader = TLoader::GetInstance();
  // A separate thread has to open the gate, as this one is blocked inside the destructor until the
  // load ends. Waiting for either condition keeps a wrong order from hanging the test: it shows up
  // in the journal instead.
  std::thread opener([&] {
    WaitUntil([&] { return lost.load() || loader->IsStopRequested(); }, "the shut-down to stop the loader");
    gate.Open();
  });
  // Runs the shut-down on this thread and returns once the loader has finished with the asset.
  manager.reset();
  opener.join();
  // A shut-down that did not wait would put "lost a" ahead of "loaded a".
  EXPECT_THAT(journal->Events(), ::testing::ElementsAre("load a", "loaded a", "lost a"));
}

TEST_F(AssetManagerTest, DeviceRestoreCallsTheAssetsOutsideTheCacheLock) {
  auto first = Make("first");
  auto second = Make("second");
  manager_.RegisterAsset("a", first, false);
  manager_.RegisterAsset("b", second, false);
  // The look-up comes from another thread because a recursive lock would let the calling thread in
  // again and hide the mistake.
  std::shared_ptr<TAsset> foundByOtherThread;
  // Another thread reaching the cache would wait forever if the lock were held.
  first->SetDuringDeviceRestore([&] { std::thread([&] { foundByOtherThread = manager_.FindAsset("b"); }).join(); });

  manager_.OnDeviceRestore();
  EXPECT_THAT(Events(), ElementsAre("restore first", "restore second"));
  EXPECT_EQ(foundByOtherThread, second);
}

TEST_F(AssetManagerTest, LoadAssetTriesTheStandardExtensionsInOrder) {
  struct TCase {
    std::map<std::string, std::string> files;
    const char* request;
    const char* made;
  };
  // The extensions in the not-found message are not in search order: xml is listed after png there
  // but wins here. In the last row the request already names an existing file, so it is taken as
  // it is and "ui/button.png.xml" is not considered.
  const TCase cases[] = {
      {{{"ui/button.xml", ""}, {"ui/button.png", ""}}, "ui/button", "make ui/button.xml"},
      {{{"ui/button.png", ""}, {"ui/button.ogg", ""}}, "ui/button", "make ui/button.png"},
      {{{"ui/button.ogg", ""}}, "ui/button", "make ui/button.ogg"},
      {{{"ui/button.png", ""}, {"ui/button.png.xml", ""}}, "ui/button.png", "make ui/button.png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.made);
    UseFiles(c.files);
    // The journal keeps growing over the cases, so each case checks that exactly one line was
    // added.
    const size_t before = Events().size();
    // The pointer ends with this turn. If it lived on, the next request for "ui/button" would be
    // answered from the cache and no "make" line would appear.
    const std::shared_ptr<TAsset> asset = manager_.LoadAsset(c.request, false, false);
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(Events().size(), before + 1);
    EXPECT_EQ(Events().back(), c.made);
  }
}

TEST_F(AssetManagerTest, LoadAssetOfAMissingNameLogsUnlessQuiet) {
  UseFiles({{"ui/other.png", ""}});
  TLogCapture log;
  // The last argument is the quiet flag and the one before it asks for an immediate load.
  EXPECT_EQ(manager_.LoadAsset("ui/button", false, true), nullptr);
  EXPECT_THAT(log.Texts(), IsEmpty());

  EXPECT_EQ(manager_.LoadAsset("ui/button?slow", false, false), nullptr);
  EXPECT_THAT(log.Texts(), ElementsAre("TAssetManager::LoadAsset: Failed to find assetName ui/button?slow with any "
                                       "standard extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)"));
}

TEST_F(AssetManagerTest, LoadAssetOfAnExtensionWithoutAKindGivesNullSilently) {
  UseFiles({{"models/door.mesh", ""}, {"ui/x.png", ""}});
  TLogCapture log;
  // The file door.mesh exists, so this is not reported as a missing name, although mesh has no
  // factory and the result is null.
  EXPECT_EQ(manager_.LoadAsset("models/door", false, false), nullptr);
  // The index finds X.PNG as x.png, but kinds are registered in lower case.
  EXPECT_EQ(manager_.LoadAsset("ui/X.PNG", false, false), nullptr);
  EXPECT_THAT(log.Texts(), IsEmpty());
  EXPECT_THAT(Events(), IsEmpty());
}

TEST_F(AssetManagerTest, LoadAssetPassesTheOptionsAndCachesTheRequestedName) {
  UseFiles({{"ui/button.png", ""}});
  const std::shared_ptr<TAsset> asset = manager_.LoadAsset("ui/button?slow,noqueue", false, false);
  ASSERT_NE(asset, nullptr);
  // The extension found is inserted before the options, and these keep the order of the request:
  // "slow,noqueue" is not sorted.
  EXPECT_THAT(Events(), ElementsAre("make ui/button.png?slow,noqueue"));
  EXPECT_EQ(asset->GetLoadState(), TAssetLoadState::kNotLoaded);
  EXPECT_EQ(manager_.FindAsset("ui/button?slow,noqueue"), asset);
  // The requested name was cached with aliases, so the form without options finds the asset as
  // well.
  EXPECT_EQ(manager_.FindAsset("ui/button"), asset);

  // Found in the cache: no second asset; asked to load, it loads at once.
  EXPECT_EQ(manager_.LoadAsset("ui/button?slow,noqueue", true, false), asset);
  // One "make" from the first request and one "load" from this one.
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events().back(), "load ui/button.png?slow,noqueue");
  EXPECT_EQ(asset->GetLoadState(), TAssetLoadState::kLoaded);
}

TEST_F(AssetManagerTest, LoadAssetWithLoadLoadsANewAssetAtOnce) {
  UseFiles({{"ui/button.png", ""}});
  const std::shared_ptr<TAsset> asset = manager_.LoadAsset("ui/button", true, false);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->GetLoadState(), TAssetLoadState::kLoaded);
}

TEST_F(AssetManagerTest, ChildNameGivesTheSameChildOfTheCachedContainer) {
  UseFiles({{"scenes/room.p3d", ""}});
  const std::shared_ptr<TAsset> first = manager_.LoadAsset("scenes/room.p3d<door>", false, false);
  const std::shared_ptr<TAsset> second = manager_.LoadAsset("scenes/room<door>", false, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  // Both spellings lead to one container: it is made once, while the child is looked up on each
  // request.
  EXPECT_THAT(Events(), ElementsAre("make scenes/room.p3d", "child door", "child door"));

  // The container is cached under the requested name without its child part.
  const auto container = AssetCast<TFakeContainer>(manager_.FindAsset("scenes/room.p3d"));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(manager_.FindAsset("scenes/room"), container);
  // The container is found, but it has no child of this name, and that null is passed on.
  EXPECT_EQ(manager_.LoadAsset("scenes/room.p3d<window>", false, false), nullptr);
}

// The png kind is registered with a null child function. The journal stays empty, so the request
// is refused before the factory builds an asset that could not be used.
TEST_F(AssetManagerTest, ChildNameOfAKindWithoutChildrenGivesNull) {
  UseFiles({{"ui/button.png", ""}});
  TLogCapture log;
  EXPECT_EQ(manager_.LoadAsset("ui/button<door>", false, true), nullptr);
  EXPECT_THAT(log.Texts(), IsEmpty());
  EXPECT_EQ(manager_.LoadAsset("ui/button<door>", false, false), nullptr);
  EXPECT_EQ(log.Texts().size(), 1u);
  EXPECT_THAT(Events(), IsEmpty());
}

}  // namespace
}  // namespace TS50
