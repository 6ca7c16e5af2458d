// The window manager inside a running application (headless): input injected into the window framework
// reaches the windows, and the draw pass draws the modal layers it should.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "sys/window/messages.h"
#include "tests/support/file_tree.h"
#include "tests/support/recording_window.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;
using TRecordingWindow = TRecording<TWindow>;
using TRecordingModal = TRecording<TModalWindow>;

// One step runs at each update; the run ends after the last.
std::vector<std::function<void()>> gSteps;
size_t gUpdates = 0;

TWindowManager& Manager() { return *TWindowManager::GetInstance(); }

bool Init(const char*) {
  TAppShell::Get()->SetDisplayMode(320, 240, false, false, 0);
  return true;
}

void Update(float) {
  if (gUpdates < gSteps.size()) gSteps[gUpdates]();
  if (++gUpdates >= gSteps.size()) TAppShell::Get()->PostQuit(0);
  Manager().Update();
}

void Draw() {
  WindowEvents().push_back("frame");
  Manager().Draw();
}

// As the game's callback does: every event goes on to the manager.
bool Event(const TSystemEvent* event) {
  Manager().HandleEvent(*event);
  return true;
}

void Shutdown() {}

// Pops the top modal while it draws, as a task or a script might.
class TPoppingModal : public TRecordingModal {
 public:
  using TRecordingModal::TRecordingModal;
  void Draw() override {
    TRecordingModal::Draw();
    if (popWhileDrawing) TWindowManager::GetInstance()->PopModal();
  }
  bool popWhileDrawing = false;
};

class WindowAppTest : public ::testing::Test {
 protected:
  WindowAppTest() {
    gSteps.clear();
    gUpdates = 0;
    WindowEvents().clear();
    WriteFileTree(folders_.PathOf("program/assets"), {{"scripts/empty.lua", "-- nothing"}});
    ResetSettings();
    SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
    SetSetting("publisher", "Tests");
    SetSetting("gamename", "WindowAppTest");
    SetSetting("headless", "1");
    // The steps end the run: no time limit meets a run that a busy machine makes slow.
    SetSetting("headlessquitafterms", "0");
  }
  ~WindowAppTest() override {
    ResetDebugLog();
    ResetSettings();
    ResetFileSystem();
  }

  void Run() { ASSERT_EQ(RunApplication("game --multiple", Init, Event, Draw, Update, Shutdown, false), 0); }

  // The windows drawn between the frame-th "frame" mark and the next.
  static Names Frame(int frame) {
    Names events;
    int seen = 0;
    for (const std::string& event : WindowEvents()) {
      if (event == "frame") {
        ++seen;
      } else if (seen == frame && event.find(":draw") != std::string::npos) {
        events.push_back(event);
      }
    }
    return events;
  }

  TTempDataFolders folders_;
};

TEST_F(WindowAppTest, AClickAndAKeyPressInjectedIntoTheFrameworkReachTheWindow) {
  gSteps = {
      [] {
        auto* target = new TRecordingWindow("target");
        target->MoveTo(10, 10);
        target->SetSize(100, 100);
        Manager().GetRootWindow()->AddChild(target, true);
        Manager().SetFocus(target);
        winfw::Framework& framework = TAppShell::Get()->GetPlatform()->GetFramework();
        framework.PostMessage(winfw::WM_LBUTTONDOWN, 0, winfw::MakeLParam(20, 30));
        framework.PostMessage(winfw::WM_LBUTTONUP, 0, winfw::MakeLParam(20, 30));
        framework.PostMessage(winfw::WM_KEYDOWN, 'A', 0);
        framework.PostMessage(winfw::WM_CHAR, 'a', 0);
      },
      [] {},
  };
  Run();
  Names input;
  for (const std::string& event : WindowEvents()) {
    const bool operation = event.find(":message ") == std::string::npos && event != "target:popped" && event != "target:deleted";
    if (event.rfind("target:", 0) == 0 && operation) input.push_back(event);
  }
  EXPECT_EQ(input, (Names{"target:down 10,20", "target:up 10,20", "target:key 65 0", "target:char a"}));
}

TEST_F(WindowAppTest, LayersBelowAnOpaqueFullScreenModalAreNotDrawn) {
  TPoppingModal* top = nullptr;
  gSteps = {
      [&top] {
        auto push = [](TRecordingModal* modal) {
          modal->recordDraw = true;
          Manager().PushModal(modal);
          return modal;
        };
        push(new TRecordingModal("low"));
        TRecordingModal* cover = push(new TRecordingModal("cover"));
        auto* picture = new TRecordingWindow("picture");
        picture->SetFlags(picture->GetFlags() | kWindowOpaque);
        picture->SetSize(320, 240);
        cover->AddChild(picture, true);
        top = new TPoppingModal("top");
        top->SetSize(100, 100);
        push(top);
      },
      [] { Manager().SetTopModalOnly(true); },
      [&top] {
        Manager().SetTopModalOnly(false);
        // The cover pops the top modal while it draws: the rest of that frame's layers are not drawn.
        top->popWhileDrawing = false;
        Manager().PopModal();
        auto* popping = new TPoppingModal("popping");
        popping->recordDraw = true;
        popping->popWhileDrawing = true;
        popping->SetSize(100, 100);
        Manager().PushModal(popping);
        auto* above = new TRecordingModal("above");
        above->recordDraw = true;
        above->SetSize(50, 50);
        Manager().PushModal(above);
      },
  };
  Run();
  EXPECT_EQ(Frame(1), (Names{"cover:draw", "top:draw"}));
  EXPECT_EQ(Frame(2), Names{"top:draw"});
  // "popping" pops "above" while it draws.
  EXPECT_EQ(Frame(3), (Names{"cover:draw", "popping:draw"}));
}

}  // namespace
}  // namespace TS50
