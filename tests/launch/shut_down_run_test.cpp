// The real executable, headless, asked to end by a signal while its loader thread builds texture atlases:
// several copies at once, so that each loader is late, each signalled at another moment of its build.
// Shut-down takes nothing away that the loader still reads, and no sanitizer reports anything.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// The window's close (which a signal becomes) quits at once. The main script says when it first asks for
// a room's atlases, then builds the sample game's two rooms' atlases one after the other, again and
// again: from that line on the loader is at work at every moment.
constexpr char kGlobals[] =
    "gApplication = {}\n"
    "function PostGameMessage(message)\n"
    "  if message == 'exitgame' then QuitGame('the window was closed') end\n"
    "end\n";
constexpr char kMainLoop[] =
    "local kBatches = { { 'levels/workshop.lua', 'workshop' }, { 'levels/vault.lua', 'vault' } }\n"
    "return function()\n"
    "  DebugOut('Building the rooms')\n"
    "  while true do\n"
    "    for _, batch in ipairs(kBatches) do\n"
    "      Load(batch[1], batch[2])\n"
    "      while not IsBatchLoaded(batch[1], batch[2]) do WaitUntilDrawn() end\n"
    "      Unload(batch[1], batch[2])\n"
    "    end\n"
    "  end\n"
    "end\n";

// The moments of the signal, in ms after the main script's line: from the loader's first atlas on.
constexpr int kMomentsMs[] = {0, 20, 50, 100, 200, 400};
// The race this guards against needs the loader late at the end: the ThreadSanitizer build runs the
// copies several times over; other builds once.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 6;
#else
constexpr int kRounds = 1;
#endif
// The bounds only catch a hang.
constexpr int kStartLimitMs = 300000;
constexpr int kEndLimitMs = 120000;

struct TRun {
  std::unique_ptr<TGameProcess> game;
  std::string errorFile;
  int signal = 0;
  int momentMs = 0;
};

TEST(ShutDownRunTest, EndsWhileTheLoaderBuildsAtlasesAreInOrder) {
  TTempDataFolders folders;
  const fs::path program = folders.PathOf("program");
  ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, program.string()));
  std::error_code error;
  fs::copy(SAMPLE_ASSETS_DIR, program / "assets", fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  fs::remove_all(program / "assets/scripts", error);
  ASSERT_TRUE(WriteTestFile((program / "assets/scripts/globals.lua").string(), kGlobals));
  ASSERT_TRUE(WriteTestFile((program / "assets/scripts/mainloop.lua").string(), kMainLoop));

  for (int round = 0; round < kRounds; ++round) {
    std::vector<TRun> runs;
    for (const int momentMs : kMomentsMs) {
      // Each copy has a data folder of its own, so that none waits on another's files.
      const std::string name = std::to_string(round) + "-" + std::to_string(momentMs);
      TRun& run = runs.emplace_back();
      run.errorFile = folders.PathOf("errors-" + name + ".txt");
      run.signal = runs.size() % 2 == 0 ? SIGINT : SIGTERM;
      run.momentMs = momentMs;
      run.game = std::make_unique<TGameProcess>(
          "env",
          std::vector<std::string>{"XDG_DATA_HOME=" + folders.PathOf("data-" + name), (program / "game").string(),
                                   "--multiple", "options=audiosink=null&headlessquitafterms=0"},
          run.errorFile, "");
      ASSERT_TRUE(run.game->Started());
    }
    // Every copy's signal waits for its own line, so that a late copy is signalled at its own moment.
    std::vector<std::thread> signallers;
    for (const TRun& run : runs) {
      signallers.emplace_back([&run] {
        if (!WaitForText(run.errorFile, "Building the rooms", kStartLimitMs)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(run.momentMs));
        run.game->Signal(run.signal);
      });
    }
    for (std::thread& signaller : signallers) signaller.join();

    for (TRun& run : runs) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + strsignal(run.signal) + " " +
                   std::to_string(run.momentMs) + " ms after the line");
      const int status = run.game->WaitForExit(kEndLimitMs);
      const std::string errors = ReadTestFile(run.errorFile);
      ASSERT_NE(errors.find("Building the rooms"), std::string::npos) << errors;
      for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
      }
      EXPECT_NE(errors.find("Asked to end: closing the window"), std::string::npos) << errors;
      // The close quits at once, and then shut-down runs in order: status 0. On a machine so starved
      // that the scripts cannot take the close within the grace, the run shuts down in order at its end
      // all the same, also with status 0; one whose frame loop is held past the watchdog's time as well
      // ends cut short, with its line and status 3. Neither took anything away from the loader, and
      // neither is a fault of shut-down.
      if (status == 3) {
        EXPECT_NE(errors.find("after the request to end, held where no interrupt reaches"), std::string::npos)
            << errors;
      } else {
        EXPECT_EQ(status, 0) << errors;
        EXPECT_TRUE(errors.find("QuitGame: the window was closed") != std::string::npos ||
                    errors.find("Still running 2000 ms after the request to end: shutting down") != std::string::npos)
            << errors;
      }
    }
  }
}

}  // namespace
}  // namespace TS50
