// The real executable, headless, ended while its loader thread builds texture atlases: several copies at
// once, so that each loader is late, each ended at another moment of its build. Shut-down takes nothing
// away that the loader still reads: every run ends in order, with status 0 and no sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// Builds the sample game's two rooms' atlases one after the other, again and again: the loader is at
// work at every moment. "endatcall" chooses the moment the game quits: that call of ProcessGame (every
// 16 ms) after the batch was asked for.
constexpr char kGlobals[] =
    "gApplication = {}\n"
    "function PostGameMessage(message)\n"
    "  if message == 'exitgame' then QuitGame('the window was closed') end\n"
    "end\n"
    "function ProcessGame()\n"
    "  if gBuilding == nil then return end\n"
    "  gCalls = gCalls + 1\n"
    "  if gCalls == tonumber(GetConfig('endatcall', '1')) then\n"
    "    local built = IsBatchLoaded(gBuilding[1], gBuilding[2]) and 'built' or 'still building'\n"
    "    QuitGame('call ' .. gCalls .. ' after asking for ' .. gBuilding[2] .. ', ' .. built)\n"
    "  end\n"
    "end\n";
constexpr char kMainLoop[] =
    "local kBatches = { { 'levels/workshop.lua', 'workshop' }, { 'levels/vault.lua', 'vault' } }\n"
    "return function()\n"
    "  while true do\n"
    "    for _, batch in ipairs(kBatches) do\n"
    "      gCalls = 0\n"
    "      gBuilding = batch\n"
    "      Load(batch[1], batch[2])\n"
    "      while not IsBatchLoaded(batch[1], batch[2]) do WaitUntilDrawn() end\n"
    "      gBuilding = nil\n"
    "      Unload(batch[1], batch[2])\n"
    "    end\n"
    "  end\n"
    "end\n";

// The moments, in calls of ProcessGame after a batch was asked for: from its first moments on.
constexpr int kMoments[] = {1, 2, 3, 5, 8, 13};
// The race this guards against needs the loader late at the end: the ThreadSanitizer build runs the
// copies several times over; other builds once.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 6;
#else
constexpr int kRounds = 1;
#endif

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
    std::vector<std::unique_ptr<TGameProcess>> games;
    std::vector<std::string> errorFiles;
    for (const int moment : kMoments) {
      // Each copy has a data folder of its own, so that none waits on another's files.
      const std::string name = std::to_string(round) + "-" + std::to_string(moment);
      errorFiles.push_back(folders.PathOf("errors-" + name + ".txt"));
      games.push_back(std::make_unique<TGameProcess>(
          "env",
          std::vector<std::string>{"XDG_DATA_HOME=" + folders.PathOf("data-" + name), (program / "game").string(),
                                   "--multiple",
                                   "options=audiosink=null&headlessquitafterms=0&endatcall=" + std::to_string(moment)},
          errorFiles.back(), ""));
      ASSERT_TRUE(games.back()->Started());
    }
    for (size_t i = 0; i < games.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", call " + std::to_string(kMoments[i]));
      // The bound only catches a hang.
      const int status = games[i]->WaitForExit(300000);
      const std::string errors = ReadTestFile(errorFiles[i]);
      EXPECT_EQ(status, 0) << errors;
      EXPECT_NE(errors.find("QuitGame: call " + std::to_string(kMoments[i]) + " after asking for "), std::string::npos)
          << errors;
      for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
      }
    }
  }
}

}  // namespace
}  // namespace TS50
