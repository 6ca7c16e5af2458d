/*
 * Runs the whole game inside a test, with the steps passed to Run driving it one per frame.
 * RunApplication takes plain callbacks, so the steps, the preference writer and the progress
 * counter live in file-level variables that Run fills before starting and the callbacks read. Run
 * returns once the loop has quit, while the Lua, event and stored-preference helpers are called
 * from within the steps, when the game's objects exist.
 */
#include "tests/game/options_run_fixture.h"

#include <lua.hpp>

#include "core/app/lua_stack.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/sound/sound_manager.h"
#include "core/window/window_script.h"
#include "game/game_callbacks.h"

namespace TS50 {
namespace {

constexpr char kStrings[] =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Game run test</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

std::vector<TRunStep> gSteps;
std::function<void(TPrefsDB&)> gBeforeStart;
size_t gStepsRun = 0;

// The counter moves on before the step's body runs. With three steps, the third frame runs the
// last one and posts the quit in that same frame; an empty list quits on the first frame.
void RunNextStep() {
  if (gStepsRun < gSteps.size()) gSteps[gStepsRun++]();
  if (gStepsRun >= gSteps.size()) TAppShell::Get()->PostQuit(0);
}

bool Init(const char* commandLine) {
  if (gBeforeStart) {
    // Scoped so that this database is closed before qmInit runs.
    TPrefsDB prefs(true);
    gBeforeStart(prefs);
  }
  return qmInit(commandLine);
}

// After the frame's update pass, so windows a step destroyed are gone by the next step.
void Update(float elapsedSeconds) {
  GameUpdate(elapsedSeconds);
  RunNextStep();
}

lua_State* State() { return TWindowManager::GetInstance()->GetWindowScript()->GetOwnLuaState(); }

}  // namespace

OptionsRunTest::OptionsRunTest() {
  // Scripts with no flow of their own: the steps drive the game.
  EXPECT_TRUE(WriteFileTree(folders_.PathOf("program/assets"),
                            {{"strings.xml", kStrings},
                             {"scripts/globals.lua", "gApplication = {}\n"},
                             {"scripts/mainloop.lua", "-- the steps drive the game\nreturn function() end\n"}}));
}

OptionsRunTest::~OptionsRunTest() {
  // These outlive the fixture object, so anything the steps captured is released here.
  gSteps.clear();
  gBeforeStart = nullptr;
  ResetDebugLog();
  ResetSettings();
  ResetFileSystem();
}

bool OptionsRunTest::Run(std::vector<TRunStep> steps, const std::function<void(TPrefsDB&)>& beforeStart) {
  gSteps = std::move(steps);
  gBeforeStart = beforeStart;
  gStepsRun = 0;
  // As the game's entry sets them; a run's shut-down leaves settings of its own.
  ResetSettings();
  // Comes before the SetSetting calls so that the test's values win over the game's.
  GameSetupSettings();
  SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
  SetSetting("headless", "1");
  // No waiting for a display refresh between frames.
  SetSetting("vsync", "0");
  // The steps end the run: no time limit meets a run that a busy machine makes slow.
  SetSetting("headlessquitafterms", "0");
  const int exitCode = RunApplication("game --multiple", Init, GameHandleEvent, GameDraw, Update, GameShutdown, false);
  // Catches a quit that came early, which could still return exit code 0.
  EXPECT_EQ(gStepsRun, gSteps.size()) << "the run ended before its last step";
  return exitCode == 0 && gStepsRun == gSteps.size();
}

int OptionsRunTest::StoredInt(const char* key, int user, int defaultValue) {
  TPrefsDB stored(false);
  return stored.GetPrefInt(key, user, defaultValue);
}

std::string OptionsRunTest::StoredString(const char* key, int user) {
  TPrefsDB stored(false);
  return stored.GetPref(key, user, TString()).CStr();
}

void OptionsRunTest::Lua(const std::string& code) {
  lua_State* L = State();
  if (luaL_dostring(L, code.c_str()) != 0) ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
  // Empties the entire stack, including the error message or any values the code returned.
  lua_settop(L, 0);
}

std::string OptionsRunTest::LuaValue(const std::string& expression) {
  lua_State* L = State();
  std::string value;
  if (luaL_dostring(L, ("return " + expression).c_str()) != 0) {
    ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
  } else if (lua_isnil(L, -1)) {
    value = "nil";
  } else if (lua_isboolean(L, -1)) {
    value = lua_toboolean(L, -1) != 0 ? "true" : "false";
  } else {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Tables and functions have no text form, so "{}" gives "<table>", while "1 + 1" gives "2".
    // Passing the length keeps strings with embedded zeros whole.
    value = text != nullptr ? std::string(text, length) : "<" + std::string(luaL_typename(L, -1)) + ">";
  }
  lua_settop(L, 0);
  return value;
}

void OptionsRunTest::SendEvent(int type, int x, int y, int code) {
  TSystemEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  event.code = code;
  GameHandleEvent(&event);
}

float OptionsRunTest::Volume(int group) { return TSoundManager::GetInstance()->GetGroupVolume(group); }

}  // namespace TS50
