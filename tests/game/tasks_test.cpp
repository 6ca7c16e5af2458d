// The game's tasks on the manual clock, and the application object's table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/application.h"
#include "game/game_tasks.h"
#include "sys/os/clock.h"
#include "tests/game/game_run_fixture.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

TEST_F(GameRunTest, TasksRunProcessGameAtMostEvery16MsRenderTaskFirst) {
  TManualClockScope clock(1000);
  // The gap before each frame (start-up itself takes no time on this clock; the tasks are due 16 ms
  // after it) and how often ProcessGame() runs in that frame.
  struct TFrame {
    int gapMs;
    int runs;
  } const frames[] = {
      // Every 10 ms: every second frame, since each run needs 16 ms since the one before.
      {10, 0}, {10, 1}, {10, 0}, {10, 1}, {10, 0}, {10, 1},
      // 40 ms late: once, no catching up.
      {40, 1}, {40, 1}, {5, 0}, {11, 1},
  };
  std::vector<int> runsPerFrame;
  for (const TFrame& frame : frames) {
    GameSteps().push_back([&clock, &runsPerFrame, frame] {
      clock.Advance(frame.gapMs);
      runsPerFrame.push_back(static_cast<int>(ProcessGameRuns().size()));
    });
  }
  GameSteps().push_back([&runsPerFrame] { runsPerFrame.push_back(static_cast<int>(ProcessGameRuns().size())); });
  ASSERT_TRUE(Run());
  std::vector<int> expected;
  std::vector<int> seen;
  for (size_t i = 0; i < std::size(frames); ++i) {
    expected.push_back(frames[i].runs);
    seen.push_back(runsPerFrame[i + 1] - runsPerFrame[i]);
  }
  EXPECT_EQ(seen, expected);
  // The render task ran before ProcessGame() each time: the redraw was asked for in the same pass
  // (drawing the frame before had cleared it).
  EXPECT_EQ(ProcessGameRuns(), std::vector<bool>(ProcessGameRuns().size(), true));
}

TEST_F(GameRunTest, AFailingProcessGameIsLoggedAndCalledAgain) {
  TManualClockScope clock(1000);
  WriteScripts("function ProcessGame() ProcessGameRan() error('no game') end\n", kMainLoop);
  for (int i = 0; i < 3; ++i) GameSteps().push_back([&clock] { clock.Advance(20); });
  ASSERT_TRUE(Run());
  EXPECT_EQ(ProcessGameRuns().size(), 3u);
  EXPECT_NE(Log().find("Lua error: scripts/globals.lua:8: no game"), std::string::npos) << Log();
}

// A game tasker that notes the seconds it is handed.
class TSecondsTask : public GameTasker {
 public:
  void Update(float seconds) override { handed.push_back(seconds); }
  std::vector<float> handed;
};

TEST(GameTaskerTest, HandsTheSecondsSinceItsPreviousRunToUpdate) {
  TManualClockScope clock(1500);
  TSecondsTask task;
  task.Run();  // the first run counts from 0
  clock.Advance(250);
  task.Run();
  EXPECT_EQ(task.handed, (std::vector<float>{1.5f, 0.25f}));
}

// The application object over a window script of its own.
class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() {
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
  }
  ~ApplicationTest() override {
    Application::GetInstance()->Release();
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
  }

  TLogCapture log_;
  TWindowScript script_;
  TWindowManager manager_;
};

TEST_F(ApplicationTest, WithoutTheTableTheMouseIsOnlyRememberedAndThatIsLoggedOnce) {
  script_.DoLuaString("gApplication = 5");
  Application& application = *Application::GetInstance();
  application.Init();
  EXPECT_EQ(application.GetTable(), nullptr);
  application.OnMouseMove(TPoint(7, 9));
  application.OnMouseMove(TPoint(8, 10));
  EXPECT_EQ(application.GetMousePosition(), TPoint(8, 10));
  const std::string log = log_.Contents();
  const std::string line = "Application::Init: gApplication is not a table";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

TEST_F(ApplicationTest, EachStartMeasuresTheFirstMoveFromTheOrigin) {
  script_.DoLuaString("gApplication = {}");
  Application& application = *Application::GetInstance();
  application.Init();
  application.OnMouseMove(TPoint(100, 50));
  application.Init();
  application.OnMouseMove(TPoint(30, 20));
  std::unique_ptr<TLuaTable> table(script_.GetGlobalTable("gApplication"));
  EXPECT_EQ(table->GetNumber("MouseDeltaX", 0), 30);
  EXPECT_EQ(table->GetNumber("MouseDeltaY", 0), 20);
  application.Release();
  EXPECT_EQ(application.GetTable(), nullptr);
}

}  // namespace
}  // namespace TS50
