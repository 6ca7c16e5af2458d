/*
 * Keeps the player profiles in the preferences database and pushes the current profile's options
 * out to the sound manager, the app shell and the cursor window. Database writes pass through
 * Saved, directly or by way of StoreInt, so the answer tells a stored value from one held only in
 * memory. Choosing a profile runs SetCurrentUser and then ApplyCurrentUser, which reads the
 * options back and applies them; creating or deleting one wraps this in a batch and applies the
 * options again if the batch is undone. Until ApplyDisplayOptions has made the cursor window, a
 * cursor choice is only remembered.
 */
#include "game/user_options.h"

#include "game/options_window.h"

#include "core/app/game_state.h"
#include "core/app/prefs_db.h"
#include "core/base/log.h"
#include "core/sound/sound_manager.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/animaction_processor.h"
#include "game/custom_cursor.h"
#include "game/options_window.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

UserOptions* gUserOptions = nullptr;

// A key of the game state, apart from the "soundoff" preference that holds the player's own
// choice.
constexpr char kMuteState[] = "mute";

// 0 becomes 1 and 1 becomes 0; the remainder keeps the sign of v, as the stored switches always have.
int Flipped(int v) { return (v + 1) % 2; }

TSoundManager* Sounds() { return TSoundManager::GetInstance(); }

}  // namespace


lua_State* GetGameLuaState() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  return script != nullptr ? script->GetLuaState() : nullptr;
}

UserOptions* CreateUserOptions() {
  // The old object goes first, so two of them never hold the database at once. GetInstance answers
  // null until the new constructor has returned.
  DeleteUserOptions();
  gUserOptions = new UserOptions;
  return gUserOptions;
}

void DeleteUserOptions() {
  // The pointer is cleared after the destructor, so GetInstance still answers this object while
  // its cursor window is taken down.
  delete gUserOptions;
  gUserOptions = nullptr;
}

UserOptions* UserOptions::GetInstance() { return gUserOptions; }

UserOptions::UserOptions() {
  if (lua_State* L = GetGameLuaState()) BindUserOptionsLua(L);
  prefs_ = std::make_unique<TPrefsDB>(true);
  // Needs prefs_ open. Sound applies here, but the cursor switch only sets customCursor_, as there
  // is no cursor window yet.
  SetCurrentUser(prefs_->GetCurrentUser());
}

UserOptions::~UserOptions() {
  if (cursorWindow_ != nullptr) {
    TCustomCursor* window = cursorWindow_;
    // Forgotten before the delete, so a call of OnCursorWindowDestroyed from then on finds no
    // match.
    cursorWindow_ = nullptr;
    window->SetSprite(nullptr, TVec2());
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->RemoveOverlayWindow(window);
    delete window;
  }
}

void UserOptions::OnCursorWindowDestroyed(TCustomCursor* window) {
  // Without this the destructor would delete the window a second time.
  if (cursorWindow_ == window) cursorWindow_ = nullptr;
}

bool UserOptions::StoreInt(const char* key, int value, int user) {
  return Saved(prefs_->SetPrefInt(key, value, user, true));
}

bool UserOptions::Saved(bool written) const { return written && !prefs_->IsInMemory(); }

int UserOptions::CurrentUserInt(const char* key, int defaultValue) {
  return prefs_->GetPrefInt(key, TPrefsDB::kCurrentUser, defaultValue);
}

void UserOptions::ApplyDisplayOptions() {
  const bool fullScreen = prefs_->GetPrefInt(kPrefFullscreen, TPrefsDB::kGlobal, 1) == 1;
  const bool letterbox = prefs_->GetPrefInt(kPrefLetterbox, TPrefsDB::kGlobal, 1) == 1;
  // Comes before the cursor window is made: on its first call the shell also creates the root
  // window.
  if (TAppShell* shell = TAppShell::Get()) shell->SetDisplayMode(kDisplayWidth, kDisplayHeight, fullScreen, letterbox, 0);
  ApplyUserSound();
  if (cursorWindow_ == nullptr) {
    cursorWindow_ = new TCustomCursor;
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->AddOverlayWindow(cursorWindow_);
  }
  // -1 stands for "nothing stored", which a default of 1 would hide; the first run then writes the
  // 1 down.
  int custom = CurrentUserInt(kPrefCustomCursor, -1);
  if (custom == -1) {
    StoreInt(kPrefCustomCursor, 1, TPrefsDB::kCurrentUser);
    custom = 1;
  }
  // Applied again now that the window exists; the call made during construction could not reach
  // it.
  SetCustomCursor(custom == 1);
}

void UserOptions::RefreshFullScreen() {
  TAppShell* shell = TAppShell::Get();
  // Asks the shell for the real state rather than flipping the stored one; without a shell 0 is
  // stored.
  StoreInt(kPrefFullscreen, shell != nullptr && shell->IsFullscreen() ? 1 : 0, TPrefsDB::kGlobal);
  TOptions::ShowDisplayModeEverywhere();
}

void UserOptions::ApplyUserSound() {
  const int effects = CurrentUserInt(kPrefSoundLevel, kDefaultSoundLevel);
  const int music = CurrentUserInt(kPrefMusicLevel, kDefaultSoundLevel);
  if (TSoundManager* sounds = Sounds()) {
    // Thousandths to a factor: the default 750 gives 0.75.
    sounds->SetGroupVolume(kEffectsGroup, static_cast<float>(effects) / 1000.0f);
    sounds->SetGroupVolume(kMusicGroup, static_cast<float>(music) / 1000.0f);
  }
  // Muting works on the master volume alone, so the group levels set above survive it and return
  // on unmuting.
  SetMuted(CurrentUserInt(kPrefSoundOff, 0) != 0);
}

void UserOptions::SetMuted(bool on) {
  if (TSoundManager* sounds = Sounds()) sounds->SetMasterVolume(on ? 0.0f : 1.0f);
  muted_ = on;
}

void UserOptions::SetCustomCursor(bool on) {
  // Kept even without a window, so IsCustomCursor answers with the latest choice.
  customCursor_ = on;
  if (cursorWindow_ == nullptr) return;
  cursorWindow_->SetCursorEnabled(on);
  if (TAppShell* shell = TAppShell::Get()) shell->ShowCursor(!on);
}

TString UserOptions::GetUserName(int user) {
  // Only indexes from 0 to the number of users less one reach the database.
  if (user < 0 || user >= GetNumUsers()) return TString();
  return prefs_->GetPref(kPrefName, user, TString());
}

bool UserOptions::ToggleFullScreen() {
  TAppShell* shell = TAppShell::Get();
  if (shell == nullptr) return false;
  // The target is the opposite of what the display shows now, not of the stored preference.
  const bool fullScreen = !shell->IsFullscreen();
  const bool switched = shell->SetFullscreen(fullScreen);
  if (switched) StoreInt(kPrefFullscreen, fullScreen ? 1 : 0, TPrefsDB::kGlobal);
  // Runs after a failed switch too, so the options windows return to the state the display really
  // has.
  TOptions::ShowDisplayModeEverywhere();
  return switched;
}

bool UserOptions::ToggleLetterbox() {
  TAppShell* shell = TAppShell::Get();
  if (shell == nullptr) return false;
  const bool letterbox = !shell->IsLetterbox();
  const bool switched = shell->SetLetterbox(letterbox);
  if (switched) StoreInt(kPrefLetterbox, letterbox ? 1 : 0, TPrefsDB::kGlobal);
  TOptions::ShowDisplayModeEverywhere();
  return switched;
}

bool UserOptions::IsWindowedOK() {
  TAppShell* shell = TAppShell::Get();
  return shell != nullptr && shell->IsWindowedAllowed();
}

bool UserOptions::IsFullScreen() {
  TAppShell* shell = TAppShell::Get();
  return shell != nullptr && shell->IsFullscreen();
}

bool UserOptions::IsLetterbox() {
  TAppShell* shell = TAppShell::Get();
  return shell != nullptr && shell->IsLetterbox();
}

void UserOptions::ToggleSoundMute() {
  const int mute = Flipped(CurrentUserInt(kPrefSoundOff, 0));
  TGameState* state = TGameState::Get();
  // Must precede QueryMuteGame below, which is to answer with the new switch already known.
  if (state != nullptr) state->SetStateInt(kMuteState, mute);
  StoreInt(kPrefSoundOff, mute, TPrefsDB::kCurrentUser);
  // The game state may answer for a portal that mutes the game; without a store the switch itself counts.
  SetMuted(state != nullptr ? state->QueryMuteGame() : mute == 1);
}

void UserOptions::ToggleCustomCursor() {
  const int custom = Flipped(CurrentUserInt(kPrefCustomCursor, 1));
  StoreInt(kPrefCustomCursor, custom, TPrefsDB::kCurrentUser);
  SetCustomCursor(custom == 1);
}

int UserOptions::GetNumUsers() { return prefs_->GetNumUsers(); }

bool UserOptions::CreateNewUser(const TString& name) {
  TPrefsDB::TBatch wholeOrNothing(*prefs_);
  // The count is the index of the user to come: with users 0 to 2 it is 3, and writing a name
  // there makes the row.
  const int user = GetNumUsers();
  bool saved = Saved(prefs_->SetPref(kPrefName, name, user, true));
  if (GetNumUsers() <= user) {
    // The database took no new user: the blank saved game below would land on the current player's.
    DebugLog(TString::Format("CreateNewUser: no profile could be made for %s", name));
    return false;
  }
  // Read while the old player is still current; SetCurrentUser below changes that.
  const int current = prefs_->GetCurrentUser();
  const int effects = prefs_->GetPrefInt(kPrefSoundLevel, current, kDefaultSoundLevel);
  const int music = prefs_->GetPrefInt(kPrefMusicLevel, current, kDefaultSoundLevel);
  const int soundOff = prefs_->GetPrefInt(kPrefSoundOff, current, 0);
  const int custom = prefs_->GetPrefInt(kPrefCustomCursor, current, 1);
  // The call stands left of && so that it runs even after an earlier write has failed.
  saved = StoreInt(kPrefSoundLevel, effects, user) && saved;
  saved = StoreInt(kPrefMusicLevel, music, user) && saved;
  saved = StoreInt(kPrefSoundOff, soundOff, user) && saved;
  saved = StoreInt(kPrefCustomCursor, custom, user) && saved;
  saved = SetCurrentUser(user) && saved;
  // Writes to whoever is current, so it must follow SetCurrentUser or it would blank the old
  // player's game.
  saved = SaveGameData(TString()) && saved;
  if (wholeOrNothing.End()) return saved;
  // Undone: no profile was made, and the player who was current plays on with their own options.
  DebugLog(TString::Format("CreateNewUser: the profile %s could not be stored; none was made", name));
  ApplyCurrentUser();
  return false;
}

bool UserOptions::SetCurrentUser(int user) {
  // Only the upper end is checked; a negative index goes on to the database to leave nobody
  // current.
  if (user >= GetNumUsers()) return false;
  // Chosen for this run even when the file cannot take the choice: that player plays on, unsaved. Inside a
  // profile's creation or deletion that is undone, the choice goes back with it.
  const bool saved = Saved(prefs_->SetCurrentUser(user, true));
  // With nobody selected, the sound and cursor of the last player stay as they are.
  if (user >= 0) ApplyCurrentUser();
  return saved;
}

void UserOptions::ApplyCurrentUser() {
  // Reached with no user when an undone batch returns to that state; sound and cursor are then
  // left alone.
  if (prefs_->GetCurrentUser() == TPrefsDB::kNoUser) return;
  ApplyUserSound();
  SetCustomCursor(CurrentUserInt(kPrefCustomCursor, 1) == 1);
}

bool UserOptions::ChangeCurrentUserName(const TString& name) {
  return Saved(prefs_->SetPref(kPrefName, name, TPrefsDB::kCurrentUser, true));
}

TString UserOptions::GetCurrentUserName() { return prefs_->GetPref(kPrefName, TPrefsDB::kCurrentUser, TString()); }

bool UserOptions::DeleteUser(int user) {
  TPrefsDB::TBatch wholeOrNothing(*prefs_);
  const int users = GetNumUsers();
  bool saved = Saved(prefs_->DeleteUser(user));
  // Nothing removed (no such user, or the file refused): the current player stays.
  if (GetNumUsers() == users) return false;
  // Removing user 2 selects 1. Removing user 0 of three gives -1, so the last of the two left, 1,
  // is taken. Removing the only user keeps -1, and nobody is current.
  int selected = user - 1;
  if (selected < 0) selected = GetNumUsers() - 1;
  saved = SetCurrentUser(selected) && saved;
  if (wholeOrNothing.End()) return saved;
  // Undone: the profile is there again, and the player who was current plays on with their own options.
  ApplyCurrentUser();
  return false;
}

bool UserOptions::IsNameInUse(const TString& name) {
  const int users = GetNumUsers();
  for (int user = 0; user < users; ++user) {
    // The current player's own name counts too, so changing just its capitals reads as in use.
    if (prefs_->GetPref(kPrefName, user, TString()).Compare(name, kIgnoreCase) == 0) return true;
  }
  return false;
}

void UserOptions::PauseGame(bool paused) {
  // Set even without a processor, so IsGamePaused does not depend on one.
  paused_ = paused;
  if (AnimactionProcessor* processor = AnimactionProcessor::GetInstance()) processor->SetPaused(paused);
}

int UserOptions::GameDataUser() {
  // "curuser" as the database checked it: a value naming no user must not make a write create users up to it.
  return prefs_->GetCurrentUser();
}

bool UserOptions::SaveGameData(const TString& text) {
  return Saved(prefs_->SetPref(kPrefGameData, text, GameDataUser(), true));
}

TString UserOptions::LoadGameData() { return prefs_->GetPref(kPrefGameData, GameDataUser(), TString()); }

}  // namespace TS50
