// The player's profiles and options: the one owner of the preferences database for the game. Each profile
// is a user row of the database (a name, sound levels, a mute switch, a custom-cursor switch and the
// scripts' saved game); the display options are global. The object applies the stored options at start-up
// and whenever the current profile changes, owns the custom cursor window, holds the pause and mute state,
// and gives the scripts the profile and option functions (user_options_lua.cpp). Every preference it
// writes is committed at once. One instance; main thread only.
#pragma once

#include <memory>

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

class TCustomCursor;
class TPrefsDB;

// Preference keys and their defaults.
inline constexpr char kPrefFullscreen[] = "fullscreen";
inline constexpr char kPrefLetterbox[] = "letterbox";
inline constexpr char kPrefName[] = "name";
inline constexpr char kPrefGameData[] = "gamedata";
inline constexpr char kPrefSoundLevel[] = "soundlevel";
inline constexpr char kPrefMusicLevel[] = "musiclevel";
inline constexpr char kPrefSoundOff[] = "soundoff";
inline constexpr char kPrefCustomCursor[] = "customcursor";
// Sound levels are stored in thousandths.
inline constexpr int kDefaultSoundLevel = 750;
// The sound groups of the effects and the music.
inline constexpr int kEffectsGroup = 0;
inline constexpr int kMusicGroup = 1;

class UserOptions {
 public:
  // The game's display mode.
  static constexpr int kDisplayWidth = 1024;
  static constexpr int kDisplayHeight = 768;

  // Binds the option and profile functions in the window script, opens the preferences database (commits
  // allowed) and selects the stored current user, whose sound options apply at once.
  UserOptions();
  // Clears the cursor window's picture, takes it off the overlays and deletes it; closes the database.
  ~UserOptions();
  UserOptions(const UserOptions&) = delete;
  UserOptions& operator=(const UserOptions&) = delete;

  static UserOptions* GetInstance();

  // Start-up: the stored display mode (full screen and letterboxed unless stored otherwise) creates the
  // display; the current user's sound applies; the custom cursor window joins the overlays and is switched
  // on or off from the current user's "customcursor", stored as 1 when missing. Runs once: the cursor
  // window stays.
  void ApplyDisplayOptions();
  // The display-toggled event: stores whether the display is now full screen, and the options windows'
  // switches show it.
  void RefreshFullScreen();
  // The current user's levels go to the effects and music groups, and its "soundoff" mutes or unmutes.
  void ApplyUserSound();
  // The master volume is 0 while muted, else 1.
  void SetMuted(bool on);
  // The custom cursor draws exactly while on; the device cursor shows exactly while off.
  void SetCustomCursor(bool on);
  // User n's "name"; "" when there is no such user.
  TString GetUserName(int user);
  TPrefsDB* GetPrefs() const { return prefs_.get(); }
  // Null before ApplyDisplayOptions.
  TCustomCursor* GetCursorWindow() const { return cursorWindow_; }
  // The cursor window is being destroyed by someone else (the window manager's shut-down): forget it.
  void OnCursorWindowDestroyed(TCustomCursor* window);
  bool IsMuted() const { return muted_; }
  bool IsCustomCursor() const { return customCursor_; }

  // The scripts' functions, bound under the same names.
  // Each switch stores the new state only when it succeeded; false when it failed. The functions that
  // write a profile or a saved game answer whether what they wrote was saved (false on a full disk, or
  // while the preferences live in memory).
  bool ToggleFullScreen();
  bool ToggleLetterbox();
  bool IsWindowedOK();
  bool IsFullScreen();
  bool IsLetterbox();
  // Flips the current user's "soundoff" and tells the game state "mute"; the master volume follows what
  // the game state then answers.
  void ToggleSoundMute();
  void ToggleCustomCursor();
  int GetNumUsers();
  // Adds a user with the name, starting from the current user's sound and cursor options and empty game
  // data, and makes it current. The scripts check the name first (IsNameInUse). Whole or nothing: when the
  // file does not take all of it (a full disk), no user is made and the current one stays, with its options.
  bool CreateNewUser(const TString& name);
  // An index past the last user is ignored (false); a negative one leaves no user current. Otherwise the
  // user's sound and cursor options apply. The choice holds for the run even when it was not saved.
  bool SetCurrentUser(int user);
  // A name that was not saved is not shown either: the stored one stays.
  bool ChangeCurrentUserName(const TString& name);
  TString GetCurrentUserName();
  // Removes the user and selects the one before it (the last one when the first was removed). When no user
  // was removed (no such user, or the file refused the removal) every user and the current one stay.
  bool DeleteUser(int user);
  // Some user's name equals the name, ignoring ASCII case.
  bool IsNameInUse(const TString& name);
  bool IsGamePaused() { return paused_; }
  // Pauses or resumes the game's Animaction with it.
  void PauseGame(bool paused);
  // The current user's game data (the global row's when no user is current).
  bool SaveGameData(const TString& text);
  TString LoadGameData();

 private:
  // The user whose game data SaveGameData and LoadGameData address.
  int GameDataUser();
  // The current user's sound and cursor options apply (none when no user is current).
  void ApplyCurrentUser();
  // A preference of the current user.
  int CurrentUserInt(const char* key, int defaultValue);
  // False when the value was not saved.
  bool StoreInt(const char* key, int value, int user);
  // Whether a write the database took is saved: not when the preferences live in memory.
  bool Saved(bool written) const;

  TCustomCursor* cursorWindow_ = nullptr;
  std::unique_ptr<TPrefsDB> prefs_;
  bool paused_ = false;
  bool muted_ = false;
  bool customCursor_ = false;
};

// Deletes the existing user options, if any, and makes new ones.
UserOptions* CreateUserOptions();
// Deletes the user options; GetInstance answers null afterwards.
void DeleteUserOptions();

// The window script's Lua state, where the game's functions live; null without a window script.
lua_State* GetGameLuaState();

// Binds the scripts' option and profile functions (user_options_lua.cpp). Each reaches the user options
// living when it is called, and does nothing (answering false, 0 or "") while there are none.
void BindUserOptionsLua(lua_State* L);
// Binds "GetAudioVolume": 0 while the user options are muted, else 1 (also without user options).
void BindGetAudioVolumeLua(lua_State* L);

}  // namespace TS50
