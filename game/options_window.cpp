#include "game/options_window.h"

#include <cmath>
#include <vector>

#include "core/app/prefs_db.h"
#include "core/sound/sound_manager.h"
#include "core/window/button.h"
#include "core/window/message.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "core/window/window_style.h"
#include "game/user_options.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

constexpr char kEffectsSlider[] = "sfxlevelslider";
constexpr char kMusicSlider[] = "musiclevelslider";
constexpr char kDisplayNote[] = "displaynote";

// Every options window alive, oldest first.
std::vector<TOptions*>& LiveWindows() {
  static std::vector<TOptions*> windows;
  return windows;
}

// The nearest thousandth: truncating would turn a stored 251, shown as the float 0.251, into 250, and
// every save of an untouched dialog would lower the level again.
int Thousandths(float value) { return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0)); }

}  // namespace

TOptions::TOptions() {
  if (lua_State* L = GetGameLuaState()) BindOptionsWindowLua(L, this);
  LiveWindows().push_back(this);
}

TOptions::~TOptions() {
  if (lua_State* L = GetGameLuaState()) UnbindOptionsWindowLua(L, this);
  std::erase(LiveWindows(), this);
}

void TOptions::ShowDisplayModeEverywhere() {
  for (TOptions* window : LiveWindows()) window->ShowDisplayMode();
}

TSlider* TOptions::FindSlider(const char* name) { return WindowCast<TSlider>(FindChildWindow(name, -1)); }

void TOptions::SetToggle(const char* name, bool on) {
  if (TButton* button = WindowCast<TButton>(FindChildWindow(name, -1))) button->SetToggleState(on);
}

void TOptions::PostChildrenInit(TWindowStyle& style) {
  UserOptions* options = UserOptions::GetInstance();
  TPrefsDB* prefs = options != nullptr ? options->GetPrefs() : nullptr;
  const auto userInt = [prefs](const char* key, int defaultValue) {
    return prefs != nullptr ? prefs->GetPrefInt(key, TPrefsDB::kCurrentUser, defaultValue) : defaultValue;
  };
  noWindowNote_ = style.GetString("nowindownote", TString());
  ShowDisplayMode();
  SetToggle("mutebox", userInt(kPrefSoundOff, 0) == 1);
  // The same default as the user options, so a profile without the key shows the cursor as it is: on.
  SetToggle(kPrefCustomCursor, userInt(kPrefCustomCursor, 1) == 1);
  if (TSlider* slider = FindSlider(kEffectsSlider)) {
    slider->SetValue(static_cast<float>(userInt(kPrefSoundLevel, kDefaultSoundLevel)) / 1000.0f, false);
  }
  if (TSlider* slider = FindSlider(kMusicSlider)) {
    slider->SetValue(static_cast<float>(userInt(kPrefMusicLevel, kDefaultSoundLevel)) / 1000.0f, false);
  }
  TWindow::PostChildrenInit(style);
}

void TOptions::ShowDisplayMode() {
  TAppShell* shell = TAppShell::Get();
  const bool fullScreen = shell != nullptr && shell->IsFullscreen();
  SetToggle(kPrefFullscreen, fullScreen);
  SetToggle(kPrefLetterbox, shell != nullptr && shell->IsLetterbox());
  // Full screen with no room for the game's window: the switch could not change anything, so it is
  // shown disabled and the note says why.
  const bool windowFits = !fullScreen || shell->IsWindowedAllowed();
  if (TButton* button = WindowCast<TButton>(FindChildWindow(kPrefFullscreen, -1))) {
    const uint32_t flags = button->GetFlags();
    button->SetFlags(windowFits ? flags | kWindowEnabled : flags & ~kWindowEnabled);
  }
  if (TText* note = WindowCast<TText>(FindChildWindow(kDisplayNote, -1))) {
    note->SetText(windowFits ? TString() : noWindowNote_);
  }
}

bool TOptions::OnMessage(TMessage* message) {
  if (message->GetType() == kButtonPress) {
    // A display switch flips itself when pressed; a mode that cannot be had (a window that does not fit
    // the desktop) leaves the display as it was, and the switch shows that.
    if (message->GetName() == TString(kPrefFullscreen) || message->GetName() == TString(kPrefLetterbox)) {
      ShowDisplayMode();
    }
    return false;
  }
  if (message->GetType() != kSliderValChanged) return false;
  int group;
  TSlider* slider = nullptr;
  if (message->GetName() == TString(kEffectsSlider)) {
    group = kEffectsGroup;
    slider = FindSlider(kEffectsSlider);
  } else if (message->GetName() == TString(kMusicSlider)) {
    group = kMusicGroup;
    slider = FindSlider(kMusicSlider);
  } else {
    return false;
  }
  if (slider == nullptr) return false;
  if (TSoundManager* sounds = TSoundManager::GetInstance()) sounds->SetGroupVolume(group, slider->GetValue());
  return true;
}

void TOptions::SaveVolumes() {
  UserOptions* options = UserOptions::GetInstance();
  if (options == nullptr) return;
  TPrefsDB* prefs = options->GetPrefs();
  if (TSlider* slider = FindSlider(kEffectsSlider)) {
    prefs->SetPrefInt(kPrefSoundLevel, Thousandths(slider->GetValue()), TPrefsDB::kCurrentUser, true);
  }
  if (TSlider* slider = FindSlider(kMusicSlider)) {
    prefs->SetPrefInt(kPrefMusicLevel, Thousandths(slider->GetValue()), TPrefsDB::kCurrentUser, true);
  }
}

}  // namespace TS50
