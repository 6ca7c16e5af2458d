// Start-up and shut-down end to end: RunApplication with the headless window framework on a program
// folder of the test's own, with probes that note what exists at each step the game can observe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/game_state.h"
#include "core/app/script_code.h"
#include "core/base/asset_manager.h"
#include "core/base/file.h"
#include "core/base/file_index.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/effect.h"
#include "core/render/renderer.h"
#include "core/sound/sound_manager.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "schema/effect.pb.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

constexpr char kCommandLine[] = "game --multiple --cheat=ABC options=memorymax=100&answer=42";
constexpr char kStrings[] =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Startup test</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

std::vector<std::string> gSteps;
int gUpdates = 0;
int gDraws = 0;
bool gInitAnswer = true;
std::string gEffectRecordClasses;

// The services alive right now, in start-up order.
std::string Alive() {
  std::string text;
  const auto add = [&text](const char* name, bool alive) {
    if (alive) text += std::string(" ") + name;
  };
  TWindowManager* windows = TWindowManager::GetInstance();
  add("shell", TAppShell::Get() != nullptr);
  add("windows", windows != nullptr);
  add("screen", windows != nullptr && windows->GetRootWindow() != nullptr);
  add("renderer", TRenderer::FindInstance() != nullptr);
  add("sound", TSoundManager::GetInstance() != nullptr);
  add("loader", TLoader::GetInstance() != nullptr);
  return text;
}

void Record(const std::string& step) { gSteps.push_back(step + ":" + Alive()); }

// The classes effect records of the 3D kinds make once the shell is built.
std::string EffectRecordClasses() {
  std::string names;
  TsProtoBuf::Effect record;
  record.mutable_effect3d();
  for (int part = 0; part < 3; ++part) {
    if (part == 1) record.mutable_toon_shading_effect();
    if (part == 2) record.mutable_inking_effect();
    const std::shared_ptr<TEffect> effect = TEffect::CreateFromProto("scene", record);
    names += std::string(" ") + (effect ? effect->GetTypeName() : "none");
  }
  return names;
}

// Deleted when the main task list is cleared.
class TProbeTask : public TTask {
 public:
  ~TProbeTask() override { Record("main task list cleared"); }
  bool Run() override { return true; }
};

// Shut down with the game-state store.
class TProbeHandler : public TGameStateHandler {
 public:
  bool OnSetState(const char*, const char*) override { return false; }
  void Shutdown() override {
    Record("game states deleted");
    TGameStateHandler::Shutdown();
  }
};

bool Init(const char* commandLine) {
  Record("init");
  gEffectRecordClasses = EffectRecordClasses();
  EXPECT_STREQ(commandLine, kCommandLine);
  TAppShell* shell = TAppShell::Get();
  if (shell == nullptr) return false;
  shell->SetDisplayMode(320, 240, false, false, 0);
  shell->AdoptTask(new TProbeTask());
  TGameState::AddHandler(new TProbeHandler());
  return gInitAnswer;
}

void Update(float) {
  if (gUpdates++ == 0) Record("first update");
  TWindowManager::GetInstance()->Update();
  if (gUpdates == 3) TAppShell::Get()->PostQuit(0);
}

void Draw() {
  if (TWindowManager::GetInstance()->Draw() && gDraws++ == 0) Record("first frame drawn");
}

bool Event(const TSystemEvent*) { return true; }

void Shutdown() { Record("game shutdown"); }

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    gSteps.clear();
    gUpdates = 0;
    gDraws = 0;
    gInitAnswer = true;
    gEffectRecordClasses.clear();
    const std::filesystem::path plugins = FIXTURE_PLUGIN_DIR;
    WriteFileTree(folders_.PathOf("program/assets"), {{"strings.xml", kStrings}, {"scripts/probe.lua", "probe = 1"}});
    // A plug-in in the assets folder and the same module in the writable user folder.
    std::filesystem::copy_file(plugins / "libfixture_plugin_complete.so", folders_.PathOf("program/assets/fixture.qmmod"));
    std::filesystem::create_directories(UserFolder());
    std::filesystem::copy_file(plugins / "libfixture_plugin_complete.so", UserFolder() + "/writable.qmmod");
    ResetSettings();
    SetRunSettings();
  }
  ~StartupTest() override {
    ResetDebugLog();
    ResetSettings();
    ResetFileSystem();
  }

  // What a run needs set before it starts; its shut-down empties the settings. A run ends by its own
  // updates: no time limit meets one that a busy machine makes slow (a test about the limit sets its own).
  void SetRunSettings() const {
    SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
    SetSetting("publisher", "Tests");
    SetSetting("gamename", "StartupTest");
    SetSetting("headless", "1");
    SetSetting("headlessquitafterms", "0");
  }

  std::string UserFolder() const { return folders_.PathOf("data/Tests/StartupTest"); }
  std::string Log() const { return ReadTestFile(UserFolder() + "/logfile.txt"); }

  TTempDataFolders folders_;
};

TEST_F(StartupTest, BuildsAndTearsDownInOrder) {
  EXPECT_EQ(RunApplication(kCommandLine, Init, Event, Draw, Update, Shutdown, false), 0);
  Record("returned");
  const std::vector<std::string> expected = {
      "init: shell windows renderer sound loader",
      "first update: shell windows screen renderer sound loader",
      "first frame drawn: shell windows screen renderer sound loader",
      "game shutdown: shell windows screen renderer sound loader",
      // The window manager has popped every layer before the game states go.
      "game states deleted: shell windows renderer sound loader",
      // The window manager is deleted before the main task list is cleared; the renderer, sound and
      // the loader go after it.
      "main task list cleared: shell renderer sound loader",
      "returned:",
  };
  EXPECT_EQ(gSteps, expected);
  EXPECT_EQ(gUpdates, 3);
  EXPECT_EQ(gEffectRecordClasses, " T3dEffect TToonShadingEffect TInkingEffect");
  // Shut-down empties the settings and the asset index.
  EXPECT_EQ(GetSetting("memorymax", "none"), "none");
  EXPECT_FALSE(FileExists("strings.xml"));
  EXPECT_NE(Log().find("StartupTest, version 1.0.0.0."), std::string::npos);
}

TEST_F(StartupTest, TheCommandLineSetsOverTheShellsDefaults) {
  static std::vector<std::string> seen;
  seen.clear();
  const auto init = [](const char*) {
    TGameState* states = TGameState::Get();
    TWindowManager* windows = TWindowManager::GetInstance();
    seen = {
        // "options=" is applied first; the shell's "memorymax" is a default it keeps.
        GetSetting("memorymax", "").CStr(),
        GetSetting("answer", "").CStr(),
        GetSetting("cheatcode", "").CStr(),
        GetSetting("cheatmode", "").CStr(),
        GetSetting("virtualvram", "").CStr(),
        GetSetting("windowtitle", "none").CStr(),
        states->GetState("cmdline").CStr(),
        // The plug-in of the assets folder saw the game states written after it was loaded.
        states->GetState("plugin.last").CStr(),
        std::to_string(TGameState::GetHandlerCount()),
        windows->GetWindowScript()->IsLabelLookupOn() ? "labels" : "no labels",
        GetSetting("computerid", "").IsEmpty() ? "no id" : "id",
        // The shell registers the asset kinds of every subsystem: scripts load as compiled chunks.
        AssetCast<TScriptCode>(TAssetManager::GetInstance()->LoadAsset("scripts/probe.lua", true, false)) ? "lua"
                                                                                                      : "no lua",
    };
    return false;
  };
  RunApplication(kCommandLine, init, Event, Draw, Update, Shutdown, false);
  const std::vector<std::string> expected = {
      "100", "42", "ABC", "0", "54525952", "none", kCommandLine, "userdatadir=" + UserFolder(),
      // Only the assets folder's module: the user folder's is never loaded.
      "1", "labels", "id", "lua",
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(StartupTest, TheMuteStateSilencesTheSoundManager) {
  static std::vector<float> volumes;
  volumes.clear();
  const auto init = [](const char*) {
    TSoundManager* sound = TSoundManager::GetInstance();
    sound->SetMasterVolume(0.5f);
    TGameState::Get()->SetState("mute", "1");
    volumes.push_back(sound->GetGroupVolume(-1));
    TGameState::Get()->SetState("mute", "0");
    volumes.push_back(sound->GetGroupVolume(-1));
    return false;
  };
  RunApplication(kCommandLine, init, Event, Draw, Update, Shutdown, false);
  EXPECT_EQ(volumes, (std::vector<float>{0.0f, 0.5f}));
  // Nothing silences a sound manager that is gone.
  EXPECT_EQ(GetMasterVolumeControl(), nullptr);
}

TEST_F(StartupTest, InitFailureSkipsTheFrameLoopAndFailsTheRun) {
  gInitAnswer = false;
  EXPECT_EQ(RunApplication(kCommandLine, Init, Event, Draw, Update, Shutdown, false), kExitFailedStart);
  EXPECT_EQ(gUpdates, 0);
  EXPECT_EQ(gDraws, 0);
  EXPECT_NE(Log().find("qmInit returned FALSE: going to immediate shutdown."), std::string::npos);
  ASSERT_FALSE(gSteps.empty());
  EXPECT_EQ(gSteps.back(), "main task list cleared: shell renderer sound loader");
}

// A program folder whose assets cannot be used is no game: the run ends before anything is built, so none of
// the game's callbacks is called and no log, data folder or lock is taken.
TEST_F(StartupTest, AnUnusableAssetsFolderEndsTheRunBeforeAnythingIsBuilt) {
  std::filesystem::remove_all(folders_.PathOf("program/assets"));
  WriteTestFile(folders_.PathOf("program/assets"), "not a folder");
  EXPECT_EQ(RunApplication(kCommandLine, Init, Event, Draw, Update, Shutdown, false), kExitFailedStart);
  EXPECT_EQ(gSteps, std::vector<std::string>{});
  EXPECT_TRUE(GetDebugLogPath().IsEmpty()) << GetDebugLogPath().CStr();
  EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/logfile.txt"));
}

// A request to end that comes while the game starts (a signal while settings.xml is read, say) is kept until
// the game can answer it: the start runs on in order, and the first frame turns the request into the close
// request the game is sent. The clock is the test's: however slow the start, the request's grace has not
// run out by the first frame.
TEST_F(StartupTest, ARequestToEndDuringTheStartReachesTheGameAtTheFirstFrame) {
  static int quitSeenAtUpdate = -1;
  quitSeenAtUpdate = -1;
  const auto event = [](const TSystemEvent* systemEvent) {
    if (systemEvent->type == kEventQuit && quitSeenAtUpdate < 0) quitSeenAtUpdate = gUpdates;
    return true;
  };
  TManualClockScope clock;
  RequestTermination();
  EXPECT_EQ(RunApplication(kCommandLine, Init, event, Draw, Update, Shutdown, false), 0);
  ASSERT_FALSE(gSteps.empty());
  EXPECT_EQ(gSteps.front().substr(0, 5), "init:");
  EXPECT_EQ(quitSeenAtUpdate, 0) << Log();
  EXPECT_NE(Log().find("Asked to end: closing the window"), std::string::npos) << Log();
}

// A request to end that meets the start is said in the log, once, however the start ends without a frame to
// take it: the game's init fails, or posts its quit (as a start-up script the request stopped does), or
// the start outlasts the request's grace (the test's clock is moved past it in init) and the run shuts down
// at the frame loop's top. The request comes before the log file opens, or while init runs.
TEST_F(StartupTest, ARequestToEndThatMeetsTheStartIsSaidHoweverTheStartEnds) {
  enum class TEnd { kInitFails, kInitQuits, kOutlastsTheGrace };
  static TEnd end = TEnd::kInitFails;
  static bool askInInit = false;
  const auto init = [](const char* commandLine) {
    if (askInInit) RequestTermination();
    const bool started = Init(commandLine);
    if (end == TEnd::kInitQuits) TAppShell::Get()->PostQuit(0);
    if (end == TEnd::kOutlastsTheGrace) {
      // The request is seen now, and its grace has run out before the frame loop starts.
      PollTermination();
      AdvanceManualClock(kTerminationGraceMs);
    }
    return started && end != TEnd::kInitFails;
  };
  const std::string asked = "Asked to end: closing the window";
  const std::string graceEnded = "Still running 2000 ms after the request to end: shutting down";
  const struct {
    const char* name;
    TEnd end;
    int status;
  } ends[] = {
      {"init fails", TEnd::kInitFails, kExitFailedStart},
      {"init posts its quit", TEnd::kInitQuits, 0},
      {"the start outlasts the grace", TEnd::kOutlastsTheGrace, 0},
  };
  for (const auto& c : ends) {
    for (const bool inInit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inInit ? ", asked while init runs" : ", asked before the log opens"));
      gSteps.clear();
      gUpdates = 0;
      end = c.end;
      askInInit = inInit;
      SetRunSettings();
      // Each run opens a log file of its own.
      ResetDebugLog();
      std::filesystem::remove(UserFolder() + "/logfile.txt");
      TManualClockScope clock;
      if (!inInit) RequestTermination();
      EXPECT_EQ(RunApplication(kCommandLine, init, Event, Draw, Update, Shutdown, false), c.status) << Log();
      EXPECT_EQ(gUpdates, 0);
      const std::string log = Log();
      const size_t askedAt = log.find(asked);
      EXPECT_NE(askedAt, std::string::npos) << log;
      EXPECT_EQ(log.find(asked, askedAt + 1), std::string::npos) << log;
      if (c.end == TEnd::kOutlastsTheGrace) {
        const size_t graceEndedAt = log.find(graceEnded);
        ASSERT_NE(graceEndedAt, std::string::npos) << log;
        EXPECT_LT(askedAt, graceEndedAt) << log;
      }
    }
  }
}

// Two runs in one process: however the first was ended, the second runs until its game quits. The game
// never answers the close message a request to end brings; each update is 100 ms of a manual clock.
TEST_F(StartupTest, HowOneRunWasEndedDoesNotEndTheNext) {
  constexpr int kUpdateMs = 100;
  // Past the first run's time limit and any grace after it.
  constexpr int kSecondRunUpdates = 100;
  static int updates = 0;
  static int quitAtUpdate = 0;
  static bool requestEndAtFirstUpdate = false;
  const auto update = [](float) {
    AdvanceManualClock(kUpdateMs);
    ++updates;
    if (updates == 1 && requestEndAtFirstUpdate) RequestTermination();
    if (updates == quitAtUpdate) TAppShell::Get()->PostQuit(0);
  };
  const auto run = [&](const char* limitMs, bool requestEnd, int quitAt) {
    SetRunSettings();
    SetSetting("headlessquitafterms", limitMs);
    updates = 0;
    requestEndAtFirstUpdate = requestEnd;
    quitAtUpdate = quitAt;
    return RunApplication(kCommandLine, Init, Event, Draw, update, Shutdown, false);
  };
  struct TCase {
    const char* what;
    const char* limitMs;
    bool requestEnd;
    int quitAt;          // the update the game quits at, which a request ends the run before
    const char* logged;  // what the first run logs of its end
  } const cases[] = {
      {"asked to end", "0", true, 1000, "Still running 2000 ms after the request to end"},
      {"its time limit", "500", false, 1000, "The headless time limit of 500 ms has passed"},
      // Its limit's deadline is still set when it returns.
      {"the game before its time limit", "5000", false, 3, "Without a window the game ends after 5000 ms"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TManualClockScope clock;
    run(c.limitMs, c.requestEnd, c.quitAt);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_LT(updates, 1000);
    EXPECT_EQ(run("0", false, kSecondRunUpdates), 0);
    EXPECT_EQ(updates, kSecondRunUpdates);
  }
}

// An item the loader is at work on when the run ends: it goes on until the loader is asked to stop, as a
// long atlas build would, and then notes what it could still reach (what a texture it makes would read).
class TProbeLoad : public TAsset {
 public:
  bool DoLoad() override {
    const TLoader* loader = TLoader::GetInstance();
    // The bound only keeps a broken shut-down from hanging the test.
    for (int waitedMs = 0; !loader->IsStopRequested() && waitedMs < 60000; waitedMs += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const TWinPlatform* platform = TWinPlatform::GetInstance();
    const bool linked = platform != nullptr && platform->GetLinks().windowSystem != nullptr;
    Record(linked ? "loader asked to stop, the window system linked" : "loader asked to stop, no window system");
    return true;
  }
};

// Shut-down asks the loader thread to stop, and waits for it, before it takes away what the loader reads:
// an item in progress never finds a link gone (the race a late loader met at shut-down).
TEST_F(StartupTest, TheLoaderIsStoppedBeforeWhatItReadsIsTakenAway) {
  static std::shared_ptr<TProbeLoad> probe;
  probe = std::make_shared<TProbeLoad>();
  const auto update = [](float elapsed) {
    // Queued once the start's own loads are done, so that nothing waits behind it.
    if (gUpdates == 0) probe->Load(false);
    Update(elapsed);
  };
  EXPECT_EQ(RunApplication(kCommandLine, Init, Event, Draw, update, Shutdown, false), 0);
  probe.reset();
  ASSERT_GE(gSteps.size(), 2u);
  const std::vector<std::string> last(gSteps.end() - 2, gSteps.end());
  const std::vector<std::string> expected = {
      "loader asked to stop, the window system linked: shell windows renderer sound loader",
      "main task list cleared: shell renderer sound loader",
  };
  EXPECT_EQ(last, expected);
}

}  // namespace
}  // namespace TS50
