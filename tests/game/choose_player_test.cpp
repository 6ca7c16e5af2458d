// The player-choice screen in the running game: what it hands the scripts' UpdatePlayerChoices, which
// button selects whom, and its three globals once the screen is gone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/window/button.h"
#include "core/window/modal_window.h"
#include "game/choose_player.h"
#include "game/user_options.h"
#include "tests/game/options_run_fixture.h"
#include "tests/support/full_disk.h"

namespace TS50 {
namespace {

using ChoosePlayerTest = OptionsRunTest;

// Records each call's arguments; the names joined by "|".
constexpr char kRecorder[] =
    "gChoices = {} "
    "function UpdatePlayerChoices(current, count, names) "
    "  gChoices[#gChoices + 1] = { current = current, count = count, names = names } "
    "end";

// A player-choice screen with the given children on a new modal layer.
void OpenScreen(const std::string& children = "") {
  OptionsRunTest::Lua("PushModal('players') MakeDialog { ChoosePlayerWindow { name = 'choose', " + children + " } }");
}

TChoosePlayer* Screen() {
  return WindowCast<TChoosePlayer>(TWindowManager::GetInstance()->GetTopModal()->FindChildWindow("choose", -1));
}

// The last call: "current count" and the names, each its own entry.
std::string LastCall() { return OptionsRunTest::LuaValue("gChoices[#gChoices].current .. ' ' .. gChoices[#gChoices].count"); }
std::vector<std::string> LastNames() {
  std::vector<std::string> names;
  const int count = std::stoi(OptionsRunTest::LuaValue("#gChoices[#gChoices].names"));
  for (int i = 1; i <= count; ++i) names.push_back(OptionsRunTest::LuaValue("gChoices[#gChoices].names[" + std::to_string(i) + "]"));
  return names;
}

TEST_F(ChoosePlayerTest, TheScriptsGetTheCurrentUserTheCountAndUpToTenNames) {
  ASSERT_TRUE(Run({[] {
    Lua(kRecorder);
    OpenScreen();
    EXPECT_EQ(LuaValue("#gChoices"), "1");
    EXPECT_EQ(LastCall(), "-1 0");
    EXPECT_EQ(LastNames(), std::vector<std::string>{});

    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "Player " + std::to_string(i);
      Options().CreateNewUser(name.c_str());
      if (i < TChoosePlayer::kMaxChoices) expected.push_back(name);
    }
    Lua("SetCurrentUser(4) SetPlayerChoices()");
    EXPECT_EQ(LastCall(), "4 12");
    EXPECT_EQ(LastNames(), expected);
  }}));
}

// On a file that cannot take the choice, the screen shows the player chosen for the run, not the one stored.
TEST_F(ChoosePlayerTest, OnAFullDiskTheScreenShowsThePlayerChosenForTheRun) {
  std::optional<TFullDisk> full;
  ASSERT_TRUE(Run({[] {
                    Lua(kRecorder);
                    EXPECT_EQ(LuaValue("tostring(SetCurrentUser(1))"), "false");
                    OpenScreen();
                    EXPECT_EQ(LastCall(), "1 3");
                  }},
                  [&full](TPrefsDB& prefs) {
                    for (const char* name : {"Ann", "Bob", "Cid"}) prefs.SetPref(kPrefName, name, prefs.GetNumUsers(), true);
                    prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 2, TPrefsDB::kGlobal, true);
                    full.emplace();
                  }));
}

TEST_F(ChoosePlayerTest, NamesArriveExactlyAsStoredWhateverTheyHold) {
  const std::vector<std::string> names = {"O'Brien", "back\\slash", "two\nlines", "]] end os.exit() --[[",
                                          "Zo\xC3\xAB"};
  ASSERT_TRUE(Run({[&names] {
    Lua(kRecorder);
    for (const std::string& name : names) Options().CreateNewUser(name.c_str());
    OpenScreen();
    EXPECT_EQ(LastCall(), "4 5");
    EXPECT_EQ(LastNames(), names);
  }}));
}

TEST_F(ChoosePlayerTest, TheLowestButtonSwitchedOnSelectsItsUser) {
  ASSERT_TRUE(Run({[] {
                     Lua(kRecorder);
                     for (const char* name : {"Ann", "Bob", "Cid", "Dee"}) Options().CreateNewUser(name);
                     // "button2" is not a button; "button3" and "button1" are switched on.
                     OpenScreen("Button { name = 'button0', type = kToggle }, Button { name = 'button1', type = kToggle }, "
                                "Window { name = 'button2' }, Button { name = 'button3', type = kToggle }");
                     EXPECT_EQ(LuaValue("GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()"), "0 Ann");
                     for (const char* name : {"button3", "button1"}) {
                       WindowCast<TButton>(Screen()->FindChildWindow(name, -1))->SetToggleState(true);
                     }
                     EXPECT_EQ(LuaValue("GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()"), "1 Bob");
                     WindowCast<TButton>(Screen()->FindChildWindow("button1", -1))->SetToggleState(false);
                     EXPECT_EQ(LuaValue("GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()"), "3 Dee");
                     TWindowManager::GetInstance()->PopModal();
                   },
                   [] {
                     // The screen is gone: the globals do nothing.
                     EXPECT_EQ(LuaValue("#gChoices"), "1");
                     Lua("SetPlayerChoices()");
                     EXPECT_EQ(LuaValue("#gChoices"), "1");
                     EXPECT_EQ(LuaValue("GetCurrentSelectedUser() .. '[' .. GetSelectedPlayerName() .. ']'"), "0[]");
                   }}));
}

TEST_F(ChoosePlayerTest, AScreenGoneLeavesTheNewerScreensGlobals) {
  ASSERT_TRUE(Run({[] {
                     Lua(kRecorder);
                     Options().CreateNewUser("Ann");
                     Options().CreateNewUser("Bob");
                     OpenScreen();
                     TChoosePlayer* older = Screen();
                     OpenScreen("Button { name = 'button1', type = kToggle, on = true }");
                     EXPECT_NE(Screen(), older);
                     // The older screen, under the newer one, goes.
                     older->GetParent()->RemoveChild(older);
                     TWindowManager::GetInstance()->SafeDestroyWindow(older);
                   },
                   [] { EXPECT_EQ(LuaValue("GetCurrentSelectedUser() .. ' ' .. GetSelectedPlayerName()"), "1 Bob"); }}));
}

}  // namespace
}  // namespace TS50
