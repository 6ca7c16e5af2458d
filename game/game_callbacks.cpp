#include "game/game_callbacks.h"

#include "core/app/lua_binding.h"
#include "core/app/string_table.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/first_frame.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

constexpr char kGameName[] = "Tinmarquee";
constexpr int kGameWidth = 1024;
constexpr int kGameHeight = 768;
// The grave-accent key opens the console.
constexpr int kConsoleKey = 96;

TWindowScript* WindowScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

void PostGameMessage(const char* message) {
  if (TWindowScript* script = WindowScript()) script->DoLuaString(TString::Format("PostGameMessage('%s')", message));
}

// Lua "QuitGame"(reason): ends the frame loop; the reason goes to the log.
void QuitGame(TString reason) {
  DebugLog(TString::Format("QuitGame: %s", reason));
  if (TAppShell* shell = TAppShell::Get()) shell->PostQuit(0);
}

}  // namespace

void GameSetupSettings() {
  SetSetting("publisher", "Orrowen Games");
  SetSetting("gamename", kGameName);
  SetSetting("version", "1.0");
  SetSetting("vsync", "1");
  SetSetting("encryptionkey", "kwpzmrtqJXVB");
  SetSetting("qmgamehandle", kGameName);
}

bool qmInit(const char*) {
  TAppShell* shell = TAppShell::Get();
  SetSetting("windowtitle", shell->GetStringTable()->GetString("windowtitle", 0, nullptr));
  shell->SetDisplayMode(kGameWidth, kGameHeight, GetSettingBool("fullscreen"), GetSettingBool("letterbox"), 0);
  TWindowScript* script = WindowScript();
  LuaRegisterFunction(script->GetLuaState(), "QuitGame", &QuitGame);
  // The last script is the main one: a game whose main script is missing or fails cannot start.
  bool mainScriptRan = false;
  for (const char* name : {"scripts/globals.lua", "scripts/mainloop.lua"}) {
    mainScriptRan = FileExists(name);
    if (!mainScriptRan) {
      DebugLog(TString::Format("%s not found in the assets folder %s", name, GetSetting("workingdir", "")));
      continue;
    }
    mainScriptRan = script->RunScript(name);
  }
  return mainScriptRan;
}

bool GameHandleEvent(const TSystemEvent* event) {
  if (event->type == kEventActivate && event->code == 0) PostGameMessage("pause");
  if (event->type == kEventQuit) PostGameMessage("exitgame");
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

// The minimal game holds no tasks, Lua tables or assets of its own.
void GameShutdown() {}

}  // namespace TS50
