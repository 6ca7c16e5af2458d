// A display change made while the loader is at work, end to end: the shell's change over the headless
// framework, whose reset restores the assets (which queue their reloads) and builds the renderer's
// normalisation cube from images it loads with waiting loads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "launch/app_shell.h"
#include "tests/core/base/asset_fakes.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

constexpr char kCommandLine[] = "game --multiple";
constexpr char kStrings[] =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Display change test</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

// Two items whose device work gives up when a change asks, held at a gate the test opens after the
// change: `first` is in progress when the change begins; `second`, queued behind it, is mostly taken once
// the reset resumes the loader, and reaches its device work after the assets were restored, when the
// restore has queued a reload (of `restoring`).
struct TScenario {
  TScenario() {
    const auto heldDeviceWork = [this] { gate.PassUnless([] { return TLoader::GetInstance()->ShouldAbortLoad(); }); };
    first->SetDuringLoad(heldDeviceWork);
    second->SetDuringLoad([this, heldDeviceWork] {
      // Work without device calls first (a decode, say): it ends by itself, here at the restore or, when
      // the loader took the item before the change's device loss, at the loss, which waits for it.
      WaitUntil([this] { return restored.load() || !TLoader::GetInstance()->IsDeviceReady(); },
                "the device loss or the reset's restore");
      heldDeviceWork();
    });
    restoring->SetDuringDeviceRestore([this] {
      restored = true;
      restoring->Load(false);
    });
  }

  std::shared_ptr<TAssetJournal> journal = std::make_shared<TAssetJournal>();
  TGate gate;
  std::atomic<bool> restored{false};
  std::shared_ptr<TFakeAsset> first = std::make_shared<TFakeAsset>("first", journal);
  std::shared_ptr<TFakeAsset> second = std::make_shared<TFakeAsset>("second", journal);
  std::shared_ptr<TFakeAsset> restoring = std::make_shared<TFakeAsset>("restoring", journal);
  bool ran = false;
};

TScenario* gScenario = nullptr;

bool Init(const char*) {
  TAppShell::Get()->SetDisplayMode(320, 240, false, false, 0);
  return true;
}

bool Event(const TSystemEvent*) { return true; }
void Draw() {}
void Shutdown() {}

void ChangeTheDisplayWhileLoading(float) {
  TScenario& scenario = *gScenario;
  if (scenario.ran) return;
  scenario.ran = true;
  TAssetManager::GetInstance()->RegisterAsset("restoring", scenario.restoring, false);
  scenario.first->Load(false);
  scenario.second->Load(false);
  if (scenario.gate.WaitForArrivals(1)) {
    // Should the change wait for the held item, the gate opens after the bound, so that the test ends.
    std::promise<void> changeEnded;
    std::future<bool> watchdog = std::async(std::launch::async, [&scenario, ended = changeEnded.get_future().share()] {
      if (ended.wait_for(kTestPatience) == std::future_status::ready) return false;
      ADD_FAILURE() << "waited " << kTestPatience.count() << " s for the display change to end";
      scenario.gate.Open();
      return true;
    });
    TAppShell::Get()->SetDisplayMode(640, 480, false, false, 0);
    changeEnded.set_value();
    EXPECT_FALSE(watchdog.get()) << "the change waited for the loader's item in progress";
    EXPECT_TRUE(scenario.restored.load());
    EXPECT_EQ(scenario.first->GetLoadState(), TAssetLoadState::kNotLoaded);
    EXPECT_EQ(scenario.second->GetLoadState(), TAssetLoadState::kNotLoaded);
  }
  scenario.gate.Open();
  for (const auto& asset : {scenario.first, scenario.second, scenario.restoring}) WaitUntilLoaded(*asset);
  // The first gave up during the change and was loaded whole after it, once. The second gave up too when
  // the loader took it before the change ended (on a busy machine it may take it only afterwards).
  EXPECT_EQ(scenario.first->LoadCount(), 2);
  EXPECT_LE(scenario.second->LoadCount(), 2);
  TAppShell::Get()->PostQuit(0);
}

class DisplayChangeTest : public ::testing::Test {
 protected:
  DisplayChangeTest() {
    WriteFileTree(folders_.PathOf("program/assets"), {{"strings.xml", kStrings}});
    ResetSettings();
    SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
    SetSetting("publisher", "Tests");
    SetSetting("gamename", "DisplayChangeTest");
    SetSetting("headless", "1");
    SetSetting("headlessquitafterms", "0");
  }
  ~DisplayChangeTest() override {
    ResetDebugLog();
    ResetSettings();
    ResetFileSystem();
  }

  TTempDataFolders folders_;
};

TEST_F(DisplayChangeTest, ADisplayChangeDoesNotWaitForTheLoadersItemInProgress) {
  TScenario scenario;
  gScenario = &scenario;
  EXPECT_EQ(RunApplication(kCommandLine, Init, Event, Draw, ChangeTheDisplayWhileLoading, Shutdown, false), 0);
  gScenario = nullptr;
  EXPECT_TRUE(scenario.ran);
}

}  // namespace
}  // namespace TS50
