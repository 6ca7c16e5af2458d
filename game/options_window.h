// The options dialog's window (window type "OptionsWindow"): once its children exist it shows the display,
// mute and custom-cursor switches and the two volume sliders from the user options; moving a volume slider
// changes its sound group at once, and the Lua function "SaveVolumes" stores the sliders into the current
// profile. The switches themselves are acted on by the scripts; once one of the two display switches is
// pressed, and whenever the display mode changes (the display switches, Alt+Enter), both show the
// display mode as it now is (a refused mode leaves them as they were), whether the script ran before the
// press ended or after it. Full screen on a desktop with no room for the game's window, the full-screen
// switch is disabled and the text "displaynote" shows the window's "nowindownote" (""); otherwise the
// note is empty. Children are found by name anywhere below it; a missing one, or one of another class,
// is skipped:
//   "fullscreen", "letterbox", "mutebox", "customcursor": buttons;
//   "displaynote": a text;
//   "sfxlevelslider" (effects, group 0), "musiclevelslider" (music, group 1): sliders.
// Main thread only.
#pragma once

#include "core/base/string.h"
#include "core/window/window.h"

struct lua_State;

namespace TS50 {

class TSlider;

class TOptions : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TOptions, TWindow)

  // Binds "SaveVolumes" to this window: the newest options window has it.
  TOptions();
  // Rebinds "SaveVolumes", when still bound to this window, to a function that does nothing.
  ~TOptions() override;

  // Sets the switches and sliders (each slider reports its value, which sets its group), then the base.
  void PostChildrenInit(TWindowStyle& style) override;
  // A slider's value change sets its sound group; a display switch's press shows the display mode again
  // (and goes on); other messages go on.
  bool OnMessage(TMessage* message) override;

  // Every options window's display switches show the display mode as it is.
  static void ShowDisplayModeEverywhere();

  // Stores the sliders' values, in thousandths, as the current user's "soundlevel" and "musiclevel".
  void SaveVolumes();

 private:
  TSlider* FindSlider(const char* name);
  void SetToggle(const char* name, bool on);
  // The full-screen and letterbox switches, and the display note, as the display is.
  void ShowDisplayMode();

  TString noWindowNote_;
};

void BindOptionsWindowLua(lua_State* L, TOptions* window);
void UnbindOptionsWindowLua(lua_State* L, const TOptions* window);

}  // namespace TS50
