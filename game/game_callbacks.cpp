#include "game/game_callbacks.h"

#include "core/app/lua_binding.h"
#include "core/app/string_table.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/choose_player.h"
#include "game/cursor.h"
#include "game/custom_text_edit.h"
#include "game/first_frame.h"
#include "game/options_window.h"
#include "game/user_options.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

constexpr char kGameName[] = "Tinmarquee";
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

void RunGameScript(TWindowScript* script, const char* name) {
  if (!FileExists(name)) {
    DebugLog(TString::Format("%s not found in the assets folder %s", name, GetSetting("workingdir", "")));
    return;
  }
  script->RunScript(name);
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

  // The player's profiles and options; the stored display options set the display mode, which creates the
  // window, the device and the root screen, and install the custom cursor.
  CreateUserOptions()->ApplyDisplayOptions();

  TWindowScript* script = WindowScript();
  LuaRegisterFunction(script->GetLuaState(), "QuitGame", &QuitGame);
  RunGameScript(script, "scripts/globals.lua");

  // The game's window types; the SDK's plain text field stays available as "TextEditor".
  TWindowManager* manager = TWindowManager::GetInstance();
  manager->RegisterWindowType("OptionsWindow", TOptions::ClassId());
  manager->RegisterWindowType("ChoosePlayerWindow", TChoosePlayer::ClassId());
  manager->RegisterWindowType("TextEditor", TTextEdit::ClassId());
  manager->RegisterWindowType("TextEdit", TCustomTextEdit::ClassId());

  RunGameScript(script, "scripts/mainloop.lua");
  return true;
}

bool GameHandleEvent(const TSystemEvent* event) {
  if (event->type == kEventActivate && event->code == 0) PostGameMessage("pause");
  if (event->type == kEventQuit) PostGameMessage("exitgame");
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
  // The cursor's animation, then the user options with the cursor window and the preferences.
  if (Cursor* cursor = Cursor::GetInstance()) cursor->Release();
  DeleteUserOptions();
}

}  // namespace TS50
