/*
 * Runs the whole game inside a test and records what its native side looks like at chosen moments.
 * The constructor writes a small program folder and the settings, a test may then replace the
 * scripts and add steps, and Run hands the callbacks here to RunApplication. Each update plays one
 * step ahead of the game's own update, and the last step ends the run. Scripts and callbacks
 * report into lists that live outside the fixture, so a test can read them once Run has returned.
 */
#include "tests/game/game_run_fixture.h"

#include "core/app/lua_binding.h"
#include "core/app/prefs_db.h"
#include "core/app/task.h"
#include "core/window/text_edit.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/application.h"
#include "game/game_callbacks.h"
#include "game/game_tasks.h"
#include "game/user_options.h"
#include "launch/app_shell.h"
#include "tests/support/recording_window.h"

namespace TS50 {
namespace {

constexpr char kStrings[] =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Game test</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

size_t gUpdates = 0;

// Pairs the text with the native state at the moment of the call, as in "init returned true |
// render process".
void Record(TString text) { GameRecords().push_back(std::string(text.CStr()) + " |" + GameNativeState()); }

void Note(TString text) { WindowEvents().push_back(text.CStr()); }

void ProcessGameRan() { ProcessGameRuns().push_back(TWindowManager::GetInstance()->NeedsRedraw()); }

bool Init(const char* commandLine) {
  {
    // A window, so that input arrives in game coordinates as it was sent.
    TPrefsDB prefs(true);
    prefs.SetPrefInt(kPrefFullscreen, 0, TPrefsDB::kGlobal, true);
  }
  // The functions are registered ahead of qmInit, so that scripts it runs can already call them.
  lua_State* L = TWindowManager::GetInstance()->GetWindowScript()->GetLuaState();
  LuaRegisterFunction(L, "Record", &Record);
  LuaRegisterFunction(L, "ProcessGameRan", &ProcessGameRan);
  LuaRegisterFunction(L, "Note", &Note);
  const bool result = qmInit(commandLine);
  Record(result ? "init returned true" : "init returned false");
  return result;
}

void Update(float elapsedSeconds) {
  if (gUpdates < GameSteps().size()) GameSteps()[gUpdates]();
  // With three steps the third update runs the last one and posts the quit; with none, the first
  // update posts it. GameUpdate still follows in that same update.
  if (++gUpdates >= GameSteps().size()) TAppShell::Get()->PostQuit(0);
  GameUpdate(elapsedSeconds);
}

void Shutdown() {
  TTaskList* tasks = TAppShell::Get()->GetTaskList();
  // Counted before GameShutdown, so that the difference is the number of tasks it took off the
  // list.
  const int before = tasks->GetCount();
  GameShutdown();
  Record(TString::Format("shut down, tasks removed: %d", before - tasks->GetCount()));
}

}  // namespace

std::vector<std::string>& GameRecords() {
  static std::vector<std::string> records;
  return records;
}

std::vector<std::function<void()>>& GameSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

std::vector<bool>& ProcessGameRuns() {
  static std::vector<bool> runs;
  return runs;
}

// Lists the words whose condition holds, each after a space, and gives an empty string when none
// does. The shell and the manager may be null here.
std::string GameNativeState() {
  std::string state;
  const auto add = [&state](const char* word, bool present) {
    if (present) state += std::string(" ") + word;
  };
  TAppShell* shell = TAppShell::Get();
  TWindowManager* manager = TWindowManager::GetInstance();
  add("render", RenderTask::GetInstance() != nullptr);
  add("process", GameProcessTask::GetInstance() != nullptr);
  add("adopted", shell != nullptr && RenderTask::GetInstance() != nullptr && GameProcessTask::GetInstance() != nullptr &&
                     shell->GetTaskList()->Contains(RenderTask::GetInstance()) &&
                     shell->GetTaskList()->Contains(GameProcessTask::GetInstance()));
  add("application", Application::GetInstance()->GetTable() != nullptr);
  add("TextEditor", manager != nullptr && manager->GetWindowScript() != nullptr &&
                        manager->GetWindowScript()->FindWindowType("TextEditor") == TTextEdit::ClassId());
  return state;
}

// The lists and the update counter are shared by the tests of one process, so each test starts by
// emptying them.
GameRunTest::GameRunTest() {
  GameRecords().clear();
  GameSteps().clear();
  ProcessGameRuns().clear();
  gUpdates = 0;
  WriteTestFile(folders_.PathOf("program/assets/strings.xml"), kStrings);
  WriteScripts(kGlobals, kMainLoop);
  ResetSettings();
  SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
  GameSetupSettings();
  SetSetting("headless", "1");
  // Frames come when the steps say, not paced as a display would pace them.
  SetSetting("vsyncwinmode", "0");
}

GameRunTest::~GameRunTest() {
  ResetDebugLog();
  ResetSettings();
  ResetFileSystem();
}

// Overwrites both scripts; kSeen goes in front of the globals, so its code runs first.
void GameRunTest::WriteScripts(const std::string& globals, const std::string& mainLoop) {
  WriteTestFile(folders_.PathOf("program/assets/scripts/globals.lua"), kSeen + globals);
  WriteTestFile(folders_.PathOf("program/assets/scripts/mainloop.lua"), mainLoop);
}

bool GameRunTest::Run() {
  // The steps end the run: no time limit meets a run that a busy machine makes slow.
  SetSetting("headlessquitafterms", "0");
  lastExitCode_ = RunApplication("game --multiple", Init, GameHandleEvent, GameDraw, Update, Shutdown, false);
  return lastExitCode_ == 0;
}

std::string GameRunTest::Log() const {
  return ReadTestFile(folders_.PathOf("data/Orrowen Games/Tinmarquee/logfile.txt"));
}

}  // namespace TS50
