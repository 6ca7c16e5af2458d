#include "game/game_callbacks.h"

#include <utility>

#include "core/app/lua_errors.h"
#include "core/app/lua_stack.h"
#include "core/app/string_table.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/text_edit.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/animaction_lua.h"
#include "game/animaction_processor.h"
#include "game/application.h"
#include "game/choose_player.h"
#include "game/cursor.h"
#include "game/custom_text_edit.h"
#include "game/destroyed_windows.h"
#include "game/first_frame.h"
#include "game/game_item.h"
#include "game/game_lua.h"
#include "game/game_tasks.h"
#include "game/game_window.h"
#include "game/item_shader_lua.h"
#include "game/level_assets.h"
#include "game/options_window.h"
#include "game/user_options.h"
#include "launch/app_shell.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

constexpr char kGameName[] = "Tinmarquee";
// The grave-accent key opens the console.
constexpr int kConsoleKey = 96;

// The game's tasks, alive between start-up and shut-down; the main task list runs them.
RenderTask* gRenderTask = nullptr;
GameProcessTask* gGameProcessTask = nullptr;
AnimactionProcessor* gAnimactionProcessor = nullptr;

TWindowScript* WindowScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

void PostGameMessage(const char* message) {
  if (TWindowScript* script = WindowScript()) script->DoLuaString(TString::Format("PostGameMessage('%s')", message));
}

// A close the scripts cannot take would leave a window nobody can close: the game ends in order at once,
// as it would after a signal's grace; waiting for the grace would change nothing, as no script is left to
// answer.
void EndOnUntakenClose(const TString& why) {
  DebugLog(TString::Format("%s: the window's close ends the game", why));
  if (TAppShell* shell = TAppShell::Get()) shell->PostQuit(0);
}

// PostGameMessage('exitgame'), run where the scripts run calls from outside (inside the main script's wait,
// as PostGameMessage's other messages). What it does is the game's choice (quit, or ask first); only a
// missing function or an error ends the game here.
int CallExitGame(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "PostGameMessage");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    EndOnUntakenClose("scripts/globals.lua defines no PostGameMessage");
    return 0;
  }
  lua_pushcfunction(L, &LuaAppendTraceback);
  lua_insert(L, -2);
  lua_pushliteral(L, "exitgame");
  if (LuaProtectedCall(L, 1, 0, -3) != 0) {
    const TString failure = LuaToString(L, -1);
    lua_pop(L, 2);
    // The program's own stop of the scripts, not a failure of the game's: the run is ending already.
    if (ScriptsAreBeingStopped()) return 0;
    LuaAlert(L, failure);
    const int lineEnd = failure.Find('\n');
    EndOnUntakenClose(TString::Format("PostGameMessage('exitgame') failed (%s)",
                                      lineEnd < 0 ? failure : failure.Substring(0, lineEnd)));
    return 0;
  }
  lua_pop(L, 1);  // the handler
  return 0;
}

void PostExitGame() {
  TWindowScript* script = WindowScript();
  if (script == nullptr) return;
  lua_State* L = script->GetLuaState();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &CallExitGame);
  script->RunFunction(0, 0);
  // Taken into a waiting coroutine, the call has left this stack; run here, it left nothing.
  if (script->GetLuaState() == L) lua_settop(L, top);
}

// kStopped: a request to end (a signal, the time limit, a window's close) interrupted the script.
enum class TScriptRun { kRan, kMissing, kFailed, kStopped };

// A missing script is said plainly (where the game looked); a failing one is logged by the script.
// `returned` receives the Lua type of what the script returned.
TScriptRun RunGameScript(TWindowScript* script, const char* name, TString* returned = nullptr) {
  if (!FileExists(name)) {
    DebugLog(TString::Format("%s not found in the assets folder %s", name, GetSetting("workingdir", "")));
    return TScriptRun::kMissing;
  }
  const unsigned interruptsBefore = LuaInterruptsRaised();
  if (script->RunScript(name, returned)) return TScriptRun::kRan;
  const bool stopped = LuaInterruptsRaised() != interruptsBefore && PollTermination() != TTerminationStage::kNone;
  return stopped ? TScriptRun::kStopped : TScriptRun::kFailed;
}

// The game cannot start without the script: the run ends in order, with the failed-start status unless
// the request to end that stopped the script is why (then the run ends as that request asks).
void FailStart(TAppShell* shell, const char* script, TScriptRun run) {
  if (run == TScriptRun::kStopped) {
    DebugLog(TString::Format("%s was stopped by the request to end: the game ends before it has started", script));
    shell->PostQuit(0);
    return;
  }
  DebugLog(TString::Format("%s did not run: the game cannot start", script));
  shell->PostQuit(kExitFailedStart);
}

template <class Task>
void StartTask(TAppShell* shell, Task** stored) {
  *stored = new Task();
  shell->AdoptTask(*stored);
}

// Out of the main task list, deleted (which clears its singleton) and forgotten.
template <class Task>
void DeleteTask(TAppShell* shell, Task** stored) {
  if (*stored == nullptr) return;
  shell->RemoveTask(*stored);
  delete *stored;
  *stored = nullptr;
}

}  // namespace

// The executable's identity is the sample game's; a game whose settings.xml names its own keeps it, key by
// key, so that games run on one executable keep their own data folders, logs and single-copy locks.
// Metrics name a game by its own name unless it gives them another.
void GameSetupSettings() {
  const std::pair<const char*, const char*> identity[] = {
      {"publisher", "Orrowen Games"}, {"gamename", kGameName}, {"version", "1.0"},
      {"vsync", "1"},                 {"encryptionkey", "kwpzmrtqJXVB"},
  };
  for (const auto& [key, value] : identity) {
    if (!LookupSetting(key, nullptr)) SetSetting(key, value);
  }
  if (!LookupSetting("qmgamehandle", nullptr)) SetSetting("qmgamehandle", GetSetting("gamename", kGameName));
}

bool qmInit(const char*) {
  TAppShell* shell = TAppShell::Get();
  // 1. The window title, from the string table.
  SetSetting("windowtitle", shell->GetStringTable()->GetString("windowtitle", 0, nullptr));

  // 2. The player's profiles and options; the stored display options set the display mode, which creates
  // the window, the device and the root screen, and install the custom cursor.
  CreateUserOptions()->ApplyDisplayOptions();

  // 3. The scripts' globals, before the game's window types and functions exist. A game may do without
  // them; with globals that fail, every call into the scripts would fail too.
  TWindowScript* script = WindowScript();
  const TScriptRun globals = RunGameScript(script, "scripts/globals.lua");
  if (globals == TScriptRun::kFailed || globals == TScriptRun::kStopped) {
    FailStart(shell, "The globals script scripts/globals.lua", globals);
    return true;
  }

  // 4. The game's window types.
  TWindowManager* manager = TWindowManager::GetInstance();
  manager->RegisterWindowType("GameWindow", TGameWindow::ClassId());
  manager->RegisterWindowType("OptionsWindow", TOptions::ClassId());
  manager->RegisterWindowType("ChoosePlayerWindow", TChoosePlayer::ClassId());
  manager->RegisterWindowType("GameItem", GameItem::ClassId());
  // The SDK's plain text field stays available as "TextEditor"; "TextEdit" is the game's.
  manager->RegisterWindowType("TextEditor", TTextEdit::ClassId());
  manager->RegisterWindowType("TextEdit", TCustomTextEdit::ClassId());
  // Game objects that keep windows they do not own forget them as they die.
  manager->AddDestroyedListener(&ForgetDestroyedWindow);

  // 5. The Lua libraries the game's scripts use.
  lua_State* L = script->GetLuaState();
  OpenGameLuaLibraries(L);

  // 6. The game's global script functions.
  RegisterGameFunctions(L);

  // 7. The application object takes its table.
  Application::GetInstance()->Init();

  // 8. The periodic tasks, render task first.
  StartTask(shell, &gRenderTask);
  StartTask(shell, &gGameProcessTask);

  // 9. The item drawing's tables.
  ShaderLua::GetInstance()->Init();
  VertexQuadLua::GetInstance()->Init();

  // 10. Animaction's Lua functions and table.
  AnimactionLua::GetInstance()->Init();

  // 11. The Animaction processor, a task of its own.
  StartTask(shell, &gAnimactionProcessor);

  // 12. The main script, with the whole game in place. Without it there is no game to play: the run ends
  // in order with the failed-start status. The game is the function it returns; a script that defines
  // its function under a name of its own, and returns nothing, would leave an empty window.
  TString returned;
  const TScriptRun run = RunGameScript(script, "scripts/mainloop.lua", &returned);
  if (run == TScriptRun::kRan && returned != "function") {
    DebugLog(TString::Format("The main script scripts/mainloop.lua returned %s where the game's function is wanted: "
                             "end it with 'return function() ... end'",
                             returned == "nil" ? TString("nothing") : "a " + returned));
  }
  if (run != TScriptRun::kRan || returned != "function") FailStart(shell, "The main script scripts/mainloop.lua", run);
  return true;
}

bool GameHandleEvent(const TSystemEvent* event) {
  // The scripts hear of an event before any window does.
  if (event->type == kEventActivate && event->code == 0) PostGameMessage("pause");
  if (event->type == kEventMouseMove) Application::GetInstance()->OnMouseMove(TPoint(event->x, event->y));
  if (event->type == kEventQuit) PostExitGame();
  // Full screen switched by the platform's key: the stored display option follows.
  if (event->type == kEventFullscreenToggled) {
    if (UserOptions* options = UserOptions::GetInstance()) options->RefreshFullScreen();
  }
  if (event->type == kEventKeyDown && event->code == kConsoleKey) PostGameMessage("console");
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->HandleEvent(*event);
  return true;
}

void GameDraw() {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager != nullptr && manager->Draw()) SaveFirstFrameIfAsked();
}

void GameUpdate(float) {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Update();
}

void GameShutdown() {
  // 1. The tasks stop and go.
  TAppShell* shell = TAppShell::Get();
  DeleteTask(shell, &gAnimactionProcessor);
  DeleteTask(shell, &gRenderTask);
  DeleteTask(shell, &gGameProcessTask);

  // 2. The Lua handles go.
  AnimactionLua::GetInstance()->Release();
  ShaderLua::GetInstance()->Release();
  VertexQuadLua::GetInstance()->Release();
  if (Cursor* cursor = Cursor::GetInstance()) cursor->Release();
  Application::GetInstance()->Release();

  // 3. The scene's assets and voices go while the sound manager is still there.
  ReleaseLevelAssets();

  // 4. The user options, with the cursor window and the preferences.
  DeleteUserOptions();

  // The game's window-destroyed listener goes with the game.
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->RemoveDestroyedListener(&ForgetDestroyedWindow);
}

}  // namespace TS50
