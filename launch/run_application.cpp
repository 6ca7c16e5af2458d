// The SDK entry: start-up in order, the game's init and frame loop, then shut-down in order.
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/app/game_state.h"
#include "core/app/plugin_module.h"
#include "core/app/portal_bridge.h"
#include "core/base/file.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/renderer.h"
#include "core/sound/sound_manager.h"
#include "core/window/window_manager.h"
#include "launch/app_shell.h"
#include "launch/command_line.h"
#include "launch/end_watchdog.h"
#include "platform/platform.h"
#include "sys/os/termination.h"
#include "sys/os/regular_file.h"
#include "sys/window/framework.h"
#include "sys/window/headless/headless_backend.h"
#include "sys/window/sdl/sdl_backend.h"

namespace TS50 {
namespace {

constexpr char kHarnessModule[] = "qmHarness.so";
constexpr char kPluginMark[] = ".qmmod";
constexpr char kForeglancePlugin[] = "foreglance.qmmod";
// The exit code of a game asked to live in a host window it cannot have.
constexpr int kExitNoHostWindow = -1;

// Every on/off setting the SDK reads. Most are read only once the game reaches what they change (a long
// sound, a particle effect, the options screen), some never in a run: each is read once at start, so that
// a value the reader refuses is said then, whatever the run reaches.
constexpr const char* kOnOffSettings[] = {
    "alwaysallowwindowed", "animreadoldscript", "autoslow",     "brokenindexedverts", "debugtextcalibration",
    "disablealphatest",    "dxbroken",          "fixdrawsprite", "foreglance",         "keepogguncompressed",
    "lpsonescript",        "needshaders",       "noflipcenter",  "nojit",              "nooshotkey",
    "postmetrics",         "softwaretextureculling",             "stringtest",         "warnondeadsound",
};

// The optional test-harness module in the program folder may replace the command line through its
// "TestHook"; the module stays loaded for the life of the process.
TString ApplyTestHarness(const TString& commandLine) {
  const TString path = GetSetting("programdir", "") + kHarnessModule;
  if (!FileExists("::" + path)) return commandLine;
  std::string error;
  void* module = OpenLibrary(path.CStr(), &error);
  if (module == nullptr) {
    DebugLog(TString::Format("%s could not be loaded: %s", path, error.c_str()));
    return commandLine;
  }
  using TTestHook = void (*)(const char** commandLine);
  auto hook = reinterpret_cast<TTestHook>(dlsym(module, "TestHook"));
  if (hook == nullptr) return commandLine;
  const char* text = commandLine.CStr();
  hook(&text);
  return text != nullptr ? TString(text) : TString();
}

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

// A window where there is a display, unless the setting "headless" asks for none.
std::unique_ptr<winfw::WindowBackend> MakeWindowBackend(bool* windowed) {
  *windowed = false;
  if (GetSettingBool("headless") || !HasDisplay()) return std::make_unique<winfw::HeadlessBackend>();
  auto window = std::make_unique<winfw::SdlBackend>();
  if (!window->IsAvailable()) return std::make_unique<winfw::HeadlessBackend>();
  *windowed = true;
  return window;
}

// Plug-in game-state modules lie directly in the assets folder. The index's other top-level names
// belong to the writable data folders ("user:", "common:"), from which no code is ever loaded.
void LoadPlugins() {
  TString name;
  while (FindNextAssetFile("", name, false)) {
    if (name.Find(static_cast<uint32_t>(':')) >= 0) continue;
    if (name == kForeglancePlugin || name.Find(kPluginMark) < 0) continue;
    auto* handler = new TDllGameState();
    if (handler->Load(name)) {
      TGameState::AddHandler(handler);
    } else {
      delete handler;
    }
  }
}

}  // namespace

int RunApplication(const char* commandLineText, TInitCallback init, TGameEventCallback event, TGameDrawCallback draw,
                   TGameUpdateCallback update, TGameShutdownCallback shutdown, bool allowMultiple) {
  // A request to end this run, or the deadline of its headless time limit, is this run's alone: whichever
  // way the run returns, a later one in the same process starts without it.
  struct TTerminationOfThisRun {
    ~TTerminationOfThisRun() { ResetTermination(); }
  } terminationOfThisRun;
  // A game without its assets folder has nothing of its own to run: it stops before anything takes the
  // program folder's word for what it is (the test harness, the settings, a data folder, the log, the lock).
  if (!AssetsFolderUsable()) return kExitFailedStart;
  // A request to end that the main thread cannot take up (held in a long library call) still ends the run.
  TEndWatchdog endWatchdog;
  const TStartOptions startOptions =
      ParseCommandLine(ApplyTestHarness(commandLineText != nullptr ? commandLineText : ""));
  const TString& commandLine = startOptions.text;
  // Before anything reads a setting, so that each one the command line gives acts as settings.xml's would.
  ApplyCommandLineSettings(startOptions);
  for (const char* key : kOnOffSettings) GetSettingBool(key);
  allowMultiple = allowMultiple || startOptions.hasHostWindow || startOptions.multiple;

  bool windowed = false;
  std::unique_ptr<TWinPlatform> platform =
      TWinPlatform::Create(startOptions, allowMultiple, MakeWindowBackend(&windowed));
  platform->SetGameCallbacks(draw, update, event, shutdown);
  if (startOptions.hasHostWindow) {
    // No web page can host the game here, so every host window handle names no window.
    DebugLog(TString::Format("-wnd=%s: no such host window", startOptions.hostWindow));
    return kExitNoHostWindow;
  }
  SetPortalCommandLine(commandLine);
  if (startOptions.msn) AddMsnHandler();
  if (startOptions.zylom) AddZylomHandler();
  if (startOptions.aol) AddAolHandler();
  if (startOptions.hostingTest) platform->SetHosted(true, true);
  platform->SetupDirectories(platform->GetGameName());
  if (!platform->IsHosted() || platform->IsPortalPlayerMode()) SetDebugLogFolder(platform->GetUserFolder().CStr());
  // The display's mode is logged once the game sets it.
  DebugLog(windowed ? "Running on a display" : "Running without a window");
  // Scripts read "headless" to know that nobody can close the game by hand.
  SetSetting("headless", windowed ? "0" : "1");

  TWinPlatform& platformRef = *platform;
  auto shell = std::make_unique<TAppShell>(std::move(platform), startOptions);
  if (startOptions.hostingTest) {
    platformRef.SetHostWindow(platformRef.GetFramework().GetHWND());
    SetSetting("activex", "1");
  }
  TRenderer* renderer = TRenderer::GetInstance();
  new TSoundManager();  // owned by the shell, which deletes it at shut-down
  SetSetting("installkey", platformRef.GetProgramFolder());
  SetSetting("startupdir", platformRef.GetStartupFolder());
  // Armed before the game's init, which runs its scripts: a script stuck at load is stopped too.
  if (!windowed) platformRef.LimitHeadlessRun();
  if (platformRef.IsPortalPlayerMode()) AddMsnHandler();
  LoadPlugins();
  if (TGameState* states = TGameState::Get()) {
    states->SetState("cmdline", commandLine);
    states->SetState("commondatadir", platformRef.GetCommonFolder());
    states->SetState("userdatadir", platformRef.GetUserFolder());
  }
  platformRef.ConnectFramework();
  shell->InitSound();

  bool started = false;
  if (init != nullptr && init(commandLine.CStr())) {
    started = true;
    renderer->PushViewport(renderer->GetViewport());
    NoteStartUpOver();
    platformRef.RunFrameLoop();
  } else {
    DebugLog("qmInit returned FALSE: going to immediate shutdown.");
  }
  // A request to end that came while the game started is said even when no frame took it (the start
  // failed, or the frame loop could not begin).
  winfw::Framework::TakeRequestToEnd();
  // The shut-down in order has begun: however long it takes, it is not cut short.
  endWatchdog.StandDown();

  if (shutdown != nullptr) shutdown();
  if (TWindowManager* manager = shell->GetWindowManager()) manager->Shutdown();
  TGameState::DeleteInstance();
  const int exitCode = started ? platformRef.GetFramework().GetExitCode() : kExitFailedStart;
  shell.reset();
  return exitCode;
}

}  // namespace TS50
