// The options window made from a Lua description in the running game: its switches and sliders set from
// the current profile, sliders heard at once, "SaveVolumes", and the global once windows are gone. Also
// the game's window types.
#include <gtest/gtest.h>

#include <string>

#include "core/app/prefs_db.h"
#include "core/sound/sound_manager.h"
#include "core/window/button.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "game/options_window.h"
#include "game/user_options.h"
#include "sys/window/headless/headless_backend.h"
#include "sys/window/messages.h"
#include "sys/window/virtual_keys.h"
#include "tests/game/options_run_fixture.h"

namespace TS50 {
namespace {

using OptionsWindowTest = OptionsRunTest;

constexpr int kMissing = -5;

// Two profiles; the second has levels of its own and no cursor switch stored.
void TwoProfiles(TPrefsDB& prefs) {
  prefs.SetPref(kPrefName, "Ann", 0, true);
  prefs.SetPref(kPrefName, "Bob", 1, true);
  prefs.SetPrefInt(kPrefSoundLevel, 300, 1, true);
  prefs.SetPrefInt(kPrefMusicLevel, 251, 1, true);
  prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 0, TPrefsDB::kGlobal, true);
}

// An options dialog of the given children on a new modal layer.
void OpenOptions(const std::string& children) {
  OptionsRunTest::Lua("PushModal('options') MakeDialog { OptionsWindow { name = 'options', w = 400, h = 300, " + children +
                   " } }");
}

TWindow* Find(const char* name) { return TWindowManager::GetInstance()->GetTopModal()->FindChildWindow(name, -1); }
TSlider* SliderNamed(const char* name) { return WindowCast<TSlider>(Find(name)); }
bool ToggledOn(const char* name) {
  const TButton* button = WindowCast<TButton>(Find(name));
  return button != nullptr && button->GetToggleState();
}

constexpr char kAllChildren[] =
    "Slider { name = 'sfxlevelslider', w = 20, h = 100 }, Slider { name = 'musiclevelslider', w = 20, h = 100 }, "
    "Button { name = 'fullscreen', type = kToggle }, Button { name = 'customcursor', type = kToggle }, "
    // Of another class: left alone.
    "Window { name = 'letterbox' }";

TEST_F(OptionsWindowTest, TheWindowShowsTheProfileAndSlidersAreHeardAtOnceButSavedOnRequest) {
  ASSERT_TRUE(Run({[] {
                     // A profile selected after start-up, without a stored cursor switch: the cursor is on.
                     Lua("SetCurrentUser(1)");
                     ASSERT_TRUE(Options().IsCustomCursor());
                     TSoundManager::GetInstance()->SetGroupVolume(kEffectsGroup, 0.9f);
                     // No "mutebox": the rest is set all the same.
                     OpenOptions(kAllChildren);
                     ASSERT_NE(SliderNamed("sfxlevelslider"), nullptr);
                     EXPECT_FLOAT_EQ(SliderNamed("sfxlevelslider")->GetValue(), 0.3f);
                     EXPECT_FLOAT_EQ(SliderNamed("musiclevelslider")->GetValue(), 0.251f);
                     // The slider's report set its group.
                     EXPECT_FLOAT_EQ(Volume(kEffectsGroup), 0.3f);
                     EXPECT_TRUE(ToggledOn("fullscreen"));
                     EXPECT_TRUE(ToggledOn("customcursor"));

                     // Saved untouched, the levels stay as they were.
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefSoundLevel, 1, kMissing), 300);
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 251);

                     // Dragging is heard at once and stored only when asked.
                     SliderNamed("musiclevelslider")->SetValue(0.5f, false);
                     EXPECT_FLOAT_EQ(Volume(kMusicGroup), 0.5f);
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 251);
                     SliderNamed("sfxlevelslider")->SetValue(0.3333f, false);
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 500);
                     EXPECT_EQ(StoredInt(kPrefSoundLevel, 1, kMissing), 333);
                     // The other profile is untouched.
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 0, kMissing), kMissing);
                     Manager().PopModal();
                   },
                   [] {
                     // The window is gone: the call does nothing.
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefSoundLevel, 1, kMissing), 333);
                   }},
                  TwoProfiles));
}

// Destroyed at the end of the frame's update, as scripts destroy windows.
void Destroy(TWindow* window) {
  window->GetParent()->RemoveChild(window);
  TWindowManager::GetInstance()->SafeDestroyWindow(window);
}

TSlider* MusicSliderOf(const char* window) {
  return WindowCast<TSlider>(Find(window)->FindChildWindow("musiclevelslider", -1));
}

TEST_F(OptionsWindowTest, SaveVolumesBelongsToTheNewestWindowUntilItIsGone) {
  ASSERT_TRUE(Run({[] {
                     Lua("SetCurrentUser(1)");
                     Lua("PushModal('options') MakeDialog { "
                         "OptionsWindow { name = 'first', Slider { name = 'musiclevelslider', w = 20, h = 100 } }, "
                         "OptionsWindow { name = 'second', Window { name = 'sfxlevelslider' }, "
                         "  Slider { name = 'musiclevelslider', w = 20, h = 100 } } }");
                     MusicSliderOf("first")->SetValue(0.2f, false);
                     MusicSliderOf("second")->SetValue(0.6f, false);
                     // A message named after the effects slider, from a window of another class: not heard.
                     Find("second")->FindChildWindow("sfxlevelslider", -1)->SendMessage(
                         new TMessage(kSliderValChanged, "sfxlevelslider"));
                     EXPECT_FLOAT_EQ(Volume(kEffectsGroup), 0.3f);
                     // The second window's: its effects level is skipped.
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 600);
                     EXPECT_EQ(StoredInt(kPrefSoundLevel, 1, kMissing), 300);
                     Destroy(Find("first"));
                   },
                   [] {
                     ASSERT_EQ(Find("first"), nullptr);
                     MusicSliderOf("second")->SetValue(0.7f, false);
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 700);
                     Destroy(Find("second"));
                   },
                   [] {
                     ASSERT_EQ(Find("second"), nullptr);
                     Lua("SaveVolumes()");
                     EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 700);
                   }},
                  TwoProfiles));
}

winfw::HeadlessBackend& Window() {
  return dynamic_cast<winfw::HeadlessBackend&>(OptionsRunTest::Shell().GetPlatform()->GetFramework().Backend());
}
void PressButton(const char* name) { WindowCast<TButton>(Find(name))->Press(); }
bool Enabled(const char* name) {
  const TWindow* window = Find(name);
  return window != nullptr && (window->GetFlags() & kWindowEnabled) != 0;
}
std::string NoteShown() {
  const auto* note = WindowCast<TText>(Find("displaynote"));
  return note != nullptr ? note->GetText().CStr() : "no note";
}
constexpr char kDisplayChildren[] =
    "nowindownote = 'No room for a window.', "
    "Text { name = 'displaynote', w = 300, h = 20, font = { '__DEFAULT', 20 } }, "
    "Button { name = 'fullscreen', type = kToggle }, Button { name = 'letterbox', type = kToggle }";

// The display switches as the dialog has them: each acts at once (its script runs before the press ends
// when the main script waits, as it does under a dialog, else later), then both show the mode as it is.
TEST_F(OptionsWindowTest, DisplaySwitchesShowTheModeAsItIs) {
  ASSERT_TRUE(Run({[] {
                     ASSERT_TRUE(Shell().IsFullscreen());
                     ASSERT_TRUE(Shell().IsLetterbox());
                     EXPECT_EQ(Shell().GetPlatform()->GetClientWidth(), 1365);  // the 16:9 desktop's shape
                     OpenOptions(kDisplayChildren);
                     EXPECT_TRUE(Enabled("fullscreen"));
                     EXPECT_EQ(NoteShown(), "");
                     // A desktop of the game's size has no room for its window.
                     Window().SetDesktopResolution(1024, 768);
                     Lua("ToggleFullScreen()");
                     PressButton("fullscreen");
                   },
                   [] {
                     EXPECT_TRUE(Shell().IsFullscreen());
                     EXPECT_TRUE(ToggledOn("fullscreen"));
                     EXPECT_EQ(StoredInt(kPrefFullscreen, TPrefsDB::kGlobal, 1), 1);
                     // The player sees why: the switch cannot be pressed and the note says so.
                     EXPECT_FALSE(Enabled("fullscreen"));
                     EXPECT_EQ(NoteShown(), "No room for a window.");
                     Window().SetDesktopResolution(1920, 1080);
                     Lua("ToggleLetterbox()");
                     PressButton("letterbox");
                   },
                   [] {
                     // The game's own shape, which the screen is filled with.
                     EXPECT_FALSE(Shell().IsLetterbox());
                     EXPECT_TRUE(Enabled("fullscreen"));
                     EXPECT_EQ(NoteShown(), "");
                     EXPECT_FALSE(ToggledOn("letterbox"));
                     EXPECT_EQ(StoredInt(kPrefLetterbox, TPrefsDB::kGlobal, 1), 0);
                     EXPECT_EQ(Shell().GetPlatform()->GetClientWidth(), 1024);
                     // The script after the press this time.
                     PressButton("fullscreen");
                   },
                   [] {
                     Lua("ToggleFullScreen()");
                     // A window fits now.
                     EXPECT_FALSE(Shell().IsFullscreen());
                     EXPECT_FALSE(ToggledOn("fullscreen"));
                     EXPECT_EQ(StoredInt(kPrefFullscreen, TPrefsDB::kGlobal, 1), 0);
                   }}));
}

void AltEnter() {
  OptionsRunTest::Shell().GetPlatform()->GetFramework().PostMessage(winfw::WM_SYSKEYDOWN, winfw::VK_RETURN,
                                                                     winfw::MakeKeyLParam({.altDown = true}));
}

// Alt+Enter switches the display behind an open dialog: its switch follows at once.
TEST_F(OptionsWindowTest, AltEnterMovesTheFullScreenSwitchOfAnOpenDialog) {
  ASSERT_TRUE(Run({[] {
                     ASSERT_TRUE(Shell().IsFullscreen());
                     OpenOptions(kDisplayChildren);
                     ASSERT_TRUE(ToggledOn("fullscreen"));
                     AltEnter();
                   },
                   [] {
                     ASSERT_FALSE(Shell().IsFullscreen());
                     EXPECT_FALSE(ToggledOn("fullscreen"));
                     // A desktop that leaves no room for the window: the way back is still open.
                     Window().SetDesktopResolution(1024, 768);
                     AltEnter();
                   },
                   [] {
                     ASSERT_TRUE(Shell().IsFullscreen());
                     EXPECT_TRUE(ToggledOn("fullscreen"));
                     EXPECT_FALSE(Enabled("fullscreen"));
                     EXPECT_EQ(NoteShown(), "No room for a window.");
                   }}));
}

TEST_F(OptionsWindowTest, TheGameRegistersItsWindowTypes) {
  ASSERT_TRUE(Run({[] {
    Lua("function UpdatePlayerChoices() end");
    Lua("PushModal('types') MakeDialog { TextEdit { name = 'field', w = 100, h = 20 }, "
        "TextEditor { name = 'plain', w = 100, h = 20 }, OptionsWindow { name = 'options' }, "
        "ChoosePlayerWindow { name = 'choose' } }");
    const char* const expected[][2] = {{"field", "TCustomTextEdit"},
                                       {"plain", "TTextEdit"},
                                       {"options", "TOptions"},
                                       {"choose", "TChoosePlayer"}};
    for (const auto& entry : expected) {
      TWindow* window = Find(entry[0]);
      ASSERT_NE(window, nullptr) << entry[0];
      EXPECT_STREQ(window->GetClassName(), entry[1]);
    }
  }}));
}

}  // namespace
}  // namespace TS50
