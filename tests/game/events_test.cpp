// System events through the game's event callback, injected into the headless framework as the window
// would send them: the Lua messages they become, and what the windows see after.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "sys/window/messages.h"
#include "sys/window/virtual_keys.h"
#include "tests/game/game_run_fixture.h"
#include "tests/support/recording_window.h"

namespace TS50 {
namespace {

// Records each mouse move with the mouse fields of "gApplication" as they are when it arrives.
class TMouseProbe : public TRecording<TWindow> {
 public:
  using TRecording<TWindow>::TRecording;
  bool OnMouseMove(const TPoint& p) override {
    std::unique_ptr<TLuaTable> application(
        TWindowManager::GetInstance()->GetWindowScript()->GetGlobalTable("gApplication"));
    std::string fields;
    for (const char* field : {"MouseX", "MouseY", "MouseDeltaX", "MouseDeltaY"}) {
      fields += " " + std::to_string(static_cast<int>(application->GetNumber(field, -999)));
    }
    Record("move " + std::to_string(p.x) + "," + std::to_string(p.y) + " sees" + fields);
    return true;
  }
};

winfw::Framework& Framework() { return TAppShell::Get()->GetPlatform()->GetFramework(); }

TEST_F(GameRunTest, EventsReachTheScriptsBeforeTheWindows) {
  WriteScripts("gApplication = {}\nfunction PostGameMessage(message) Note('script:' .. message) end\n", kMainLoop);
  struct TCase {
    const char* name;
    std::vector<winfw::Message> messages;
    std::vector<std::string> events;  // the scripts' messages and what the probe window saw, in order
  } const cases[] = {
      {"deactivation", {{nullptr, winfw::WM_ACTIVATE, winfw::WA_INACTIVE, 0}}, {"script:pause"}},
      {"reactivation", {{nullptr, winfw::WM_ACTIVATE, winfw::WA_ACTIVE, 0}}, {}},
      {"quit request", {{nullptr, winfw::WM_CLOSE, 0, 0}}, {"script:exitgame"}},
      {"console key", {{nullptr, winfw::WM_KEYDOWN, winfw::VK_OEM_3, 0}}, {"script:console", "probe:key 96 0"}},
      {"mouse moves",
       {{nullptr, winfw::WM_MOUSEMOVE, 0, winfw::MakeLParam(100, 50)},
        {nullptr, winfw::WM_MOUSEMOVE, 0, winfw::MakeLParam(103, 48)}},
       {"probe:move 100,50 sees 100 50 100 50", "probe:move 103,48 sees 103 48 3 -2"}},
  };
  GameSteps().push_back([] {
    auto* probe = new TMouseProbe("probe");
    probe->handles = {"key"};
    probe->SetSize(400, 400);
    TWindowManager::GetInstance()->GetRootWindow()->AddChild(probe, true);
    TWindowManager::GetInstance()->SetFocus(probe);
  });
  for (const TCase& c : cases) {
    // One frame posts the messages, the window takes them after it, the next frame finds what they caused.
    GameSteps().push_back([&c] {
      WindowEvents().clear();
      for (const winfw::Message& message : c.messages) Framework().PostMessage(message.message, message.wParam, message.lParam);
    });
    GameSteps().push_back([&c] {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(WindowEvents(), c.events);
      // Only the scripts end the game.
      EXPECT_FALSE(Framework().IsQuitPosted());
    });
  }
  ASSERT_TRUE(Run());
}

}  // namespace
}  // namespace TS50
