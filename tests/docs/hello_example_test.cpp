// The hello example (examples/hello), from its program folder in the build tree: in-process, a click on
// its button plays the sound and quits; as the real executable without a display, it ends by itself
// and its log holds nothing amiss.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/system_event.h"
#include "core/sound/sound_manager.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "game/game_callbacks.h"
#include "sys/audio/null/manual_sink.h"
#include "tests/support/guide_run.h"
#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

const std::string kProgramFolder = std::string(EXAMPLES_DIR) + "/hello";
// 30 ms of the sink at 44100 Hz, one tick of the sound thread.
constexpr uint32_t kTickFrames = 1323;

void Click(const TPoint& point) {
  for (const int type : {kEventMouseMove, kEventLeftButtonDown, kEventLeftButtonUp}) {
    TSystemEvent event;
    event.type = type;
    event.x = point.x;
    event.y = point.y;
    GameHandleEvent(&event);
  }
}

// Whether a few ticks of the sink bring a sample other than silence.
bool SoundHeard(audio::ManualSink& sink) {
  for (int tick = 0; tick < 4; ++tick) {
    const std::vector<int16_t> samples = sink.Advance(kTickFrames);
    if (std::any_of(samples.begin(), samples.end(), [](int16_t sample) { return sample != 0; })) return true;
    TSoundManager::GetInstance()->Update();
  }
  return false;
}

TEST(HelloExampleTest, ItsButtonPlaysTheSoundAndQuits) {
  TGuideRun game(kProgramFolder + "/assets", {});
  auto sink = std::make_shared<audio::ManualSink>();
  game.UseManualSink(sink);
  bool clicked = false;
  bool heardBefore = true;
  bool heard = false;
  game.Run(
      [&] {
        if (clicked) return true;
        TWindow* button = TWindowManager::GetInstance()->GetRootWindow()->FindChildWindow("goodbye", -1);
        if (button == nullptr) return true;
        heardBefore = SoundHeard(*sink);
        const TRect rect = button->GetScreenRect();
        Click(TPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
        clicked = true;
        heard = SoundHeard(*sink);
        return true;
      },
      300);
  EXPECT_EQ(game.ExitCode(), 0);
  ASSERT_TRUE(clicked) << "the screen never showed its button\n" << game.Log();
  EXPECT_FALSE(heardBefore);
  EXPECT_TRUE(heard) << "the click played nothing";
  EXPECT_FALSE(game.ReachedFrameLimit()) << "the game did not quit";
  EXPECT_NE(game.Log().find("QuitGame: goodbye pressed"), std::string::npos) << game.Log();
  EXPECT_EQ(LogComplaints(game.Log()), std::vector<std::string>());
}

TEST(HelloExampleTest, TheExecutableRunsHeadlessAndEndsByItselfWithACleanLog) {
  const TTempDataFolders folders;
  const std::string errors = folders.PathOf("errors.txt");
  const std::string logPath = folders.PathOf("data/Quenmark Examples/Hello/logfile.txt");
  // The example's own settings end a run without a display after three seconds; a start that slow (a
  // loaded machine, the thread checker) that the limit met is run again with a longer one.
  constexpr int kOwnLimitMs = 3000;
  int status = -1;
  int limitUsedMs = kOwnLimitMs;
  WithLongerLimitsWhileTheyMeetTheStart(kOwnLimitMs, [&](int limitMs) {
    limitUsedMs = limitMs;
    const std::string options =
        limitMs == kOwnLimitMs ? "" : " options=headlessquitafterms=" + std::to_string(limitMs);
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 120 '" + kProgramFolder +
                                "/game'" + options + " >/dev/null 2>'" + errors + "'";
    std::filesystem::remove(logPath);
    status = std::system(command.c_str());
    const std::string log = ReadTestFile(logPath);
    // The limit met the start when it interrupted a script still setting the screen up, or left nothing to
    // hear the close.
    return log.find("time limit") != std::string::npos &&
           (log.find("interrupted") != std::string::npos || log.find("QuitGame") == std::string::npos);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadTestFile(errors);
  const std::string log = ReadTestFile(logPath);
  EXPECT_NE(log.find("Running without a window"), std::string::npos) << log;
  EXPECT_NE(log.find("Without a window the game ends after " + std::to_string(limitUsedMs) + " ms at most"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("QuitGame: the window was closed"), std::string::npos) << log;
  EXPECT_EQ(LogComplaints(log), std::vector<std::string>());
  // Standard error carries the log's lines, and nothing else but the line naming the log.
  EXPECT_EQ(LogComplaints(ReadTestFile(errors)), std::vector<std::string>());
}

}  // namespace
}  // namespace TS50
