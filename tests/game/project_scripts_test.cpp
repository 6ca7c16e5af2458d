// The project's own scripts (assets/scripts, with the dialogs they open) against the contract the game
// holds them to. The sample game played through is sample_game_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/window/button.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "sys/window/messages.h"
#include "tests/game/game_run_fixture.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

class ProjectScriptsTest : public GameRunTest {
 protected:
  ProjectScriptsTest() {
    for (const char* folder : {"scripts", "dialogs"}) {
      fs::copy(fs::path(SDK_SOURCE_DIR) / "assets" / folder, folders_.PathOf("program/assets/") + folder,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }

  static TWindowScript& Script() { return *TWindowManager::GetInstance()->GetWindowScript(); }
  // The value of a Lua expression as text.
  static std::string Lua(const std::string& expression) {
    Script().DoLuaString(("gProbe = tostring(" + expression + ")").c_str());
    lua_State* L = Script().GetOwnLuaState();
    lua_getglobal(L, "gProbe");
    const std::string text = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return text;
  }
  static TWindow* Find(const char* name) {
    return TWindowManager::GetInstance()->GetRootWindow()->FindChildWindow(name, -1);
  }
};

TEST_F(ProjectScriptsTest, DefineWhatTheGameCallsAndAskBeforeQuitting) {
  int stepsRun = 0;
  GameSteps().push_back([&stepsRun] {
    ++stepsRun;
    for (const char* table : {"gApplication", "gGameWindow", "gShader", "gVertexQuad", "gAnimaction"}) {
      EXPECT_EQ(Lua(std::string("type(") + table + ")"), "table") << table;
    }
    for (const char* function : {"PostGameMessage", "ProcessGame", "CreateGameItem", "UpdatePlayerChoices"}) {
      EXPECT_EQ(Lua(std::string("type(") + function + ")"), "function") << function;
    }
  });
  GameSteps().push_back([&stepsRun] {
    ++stepsRun;
    // A layout's item becomes a window of the type "GameItem" under the current parent (here a plain
    // window stands in for the game's item).
    TWindowManager::GetInstance()->RegisterWindowType("GameItem", TWindow::ClassId());
    Script().DoLuaString("CreateGameItem('key', 10, 20, 255)");
    TWindow* key = Find("key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetRect().left, 10);
    EXPECT_EQ(key->GetRect().top, 20);
  });
  GameSteps().push_back([&stepsRun] {
    ++stepsRun;
    // The player-choice buttons show the names, the current player's switched on, the rest hidden.
    Script().DoLuaString(
        "for i = 0, 9 do Button { name = 'button' .. i, type = kToggle, w = 100, h = 20, "
        "Text { name = 'label', w = 100, h = 20 } }() end");
    Script().DoLuaString("UpdatePlayerChoices( 1, 2, {'Ann','Bob',} )");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
      auto* button = WindowCast<TButton>(Find(("button" + std::to_string(i)).c_str()));
      ASSERT_NE(button, nullptr) << i;
      seen.push_back(std::string((button->GetFlags() & kWindowVisible) != 0 ? "shown " : "hidden ") +
                     button->GetLabel().CStr() + (button->GetToggleState() ? " on" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"shown Ann", "shown Bob on", "hidden ", "hidden "}));
  });
  // A close request asks first, and the game runs on; a second one while the question is open asks
  // nothing more.
  for (int close = 0; close < 2; ++close) {
    GameSteps().push_back([&stepsRun] {
      ++stepsRun;
      TAppShell::Get()->GetPlatform()->GetFramework().PostMessage(winfw::WM_CLOSE, 0, 0);
    });
    for (int i = 0; i < 10; ++i) GameSteps().push_back([&stepsRun] { ++stepsRun; });
  }
  GameSteps().push_back([&stepsRun] {
    ++stepsRun;
    EXPECT_NE(Find("yes"), nullptr);
  });
  ASSERT_TRUE(Run());
  EXPECT_EQ(stepsRun, 26);
  EXPECT_EQ(Log().find("QuitGame"), std::string::npos) << Log();
  const std::string log = Log();
  size_t questions = 0;
  for (size_t at = log.find("Quit question shown"); at != std::string::npos; at = log.find("Quit question shown", at + 1)) {
    ++questions;
  }
  EXPECT_EQ(questions, 1u) << log;
}

}  // namespace
}  // namespace TS50
