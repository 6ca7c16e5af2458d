// The game's global functions in a running game: bound after "scripts/globals.lua" and before
// "scripts/mainloop.lua", with the item drawing's tables, and what they kept let go at shut-down.
#include <gtest/gtest.h>

#include "core/base/settings.h"
#include "game/game_callbacks.h"
#include "game/item_shader_lua.h"
#include "game/level_assets.h"
#include "tests/game/game_run_fixture.h"
#include "tests/support/ogg_writer.h"

namespace TS50 {
namespace {

// The records that start with the prefix, without the native state.
std::vector<std::string> RecordsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& record : GameRecords())
    if (record.rfind(prefix, 0) == 0) found.push_back(record.substr(0, record.find(" |")));
  return found;
}

TEST_F(GameRunTest, GlobalFunctionsExistForTheMainScriptNotWhileTheGlobalsLoad) {
  WriteTestFile(folders_.PathOf("program/assets/sfx/tone.ogg"), MakeOggTone(1.0f, 22050, 1));
  WriteScripts(std::string(kGlobals) +
                   "gShader = {} gVertexQuad = {}\n"
                   "Record('in globals ' .. tostring((pcall(IsFileExists, 'scripts/globals.lua'))))\n",
               "Record('in mainloop ' .. tostring(IsFileExists('scripts/globals.lua')) .. ' ' ..\n"
               "       PlaySound('sfx/tone', true) .. ' ' .. PlaySound('sfx/tone', false))\n"
               "return function() while true do WaitForMessage() end end\n");
  GameSteps().push_back([] {
    const bool held =
        ShaderLua::GetInstance()->GetTable() != nullptr && VertexQuadLua::GetInstance()->GetTable() != nullptr;
    GameRecords().push_back(held ? "tables held" : "tables missing");
  });
  // A second run in the same process starts afresh: shut-down let the first run's voices and assets go.
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      // The settings as the fixture gave them before the first run; shut-down cleared them.
      SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
      GameSetupSettings();
      SetSetting("headless", "1");
    }
    ASSERT_TRUE(Run());
    EXPECT_TRUE(gPlayingSounds.empty());
    EXPECT_EQ(gLevelAssets.GetAssetCount(), 0u);
    EXPECT_EQ(ShaderLua::GetInstance()->GetTable(), nullptr);
    EXPECT_EQ(VertexQuadLua::GetInstance()->GetTable(), nullptr);
  }
  const std::vector<std::string> twice = {"in globals false", "in globals false"};
  EXPECT_EQ(RecordsStartingWith("in globals"), twice);
  const std::vector<std::string> played = {"in mainloop true 1 2", "in mainloop true 1 2"};
  EXPECT_EQ(RecordsStartingWith("in mainloop"), played);
  EXPECT_EQ(RecordsStartingWith("tables").at(0), "tables held");
}

}  // namespace
}  // namespace TS50
