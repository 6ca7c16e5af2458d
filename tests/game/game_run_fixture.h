// The game run in-process: RunApplication with the game's own callbacks on the headless framework, over
// a program folder of the test's own whose scripts report through the native function "Record"(text),
// each record followed by what exists natively at that moment, or "Note"(text), which goes into the
// recording windows' event list, in order with what they see. Steps run one per frame, before the
// game's update; the run ends after the last.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "tests/support/file_tree.h"

namespace TS50 {

// "text | state": the state lists what exists of the game natively.
std::vector<std::string>& GameRecords();
std::vector<std::function<void()>>& GameSteps();
// The native state's words: "render" and "process" (the tasks), "adopted" (both in the main task
// list), "application" (its table handle), "TextEditor" (the window type registered).
std::string GameNativeState();
// Each run of the scripts' "ProcessGameRan"(): whether a redraw had been asked for when it ran.
std::vector<bool>& ProcessGameRuns();

class GameRunTest : public ::testing::Test {
 protected:
  // The scripts "Seen"() lists which of the window type "TextEditor", "QuitGame" and "math" exist.
  static constexpr char kSeen[] =
      "function Seen()\n"
      "  local seen = ''\n"
      "  for _, name in ipairs({ 'TextEditor', 'QuitGame', 'math' }) do\n"
      "    if _G[name] ~= nil then seen = seen .. ' ' .. name end\n"
      "  end\n"
      "  return seen\n"
      "end\n";
  static constexpr char kGlobals[] =
      "gApplication = {}\n"
      "function PostGameMessage(message) Record('message ' .. message) end\n"
      "function ProcessGame() ProcessGameRan() end\n"
      "Record('globals ' .. GetConfig('windowtitle', 'none') .. ':' .. Seen())\n";
  // The main script waits for messages, as a game's does: calls into the scripts run at once.
  static constexpr char kMainLoop[] =
      "Record('mainloop:' .. Seen())\n"
      "return function() while true do WaitForMessage() end end\n";

  GameRunTest();
  ~GameRunTest() override;

  // The scripts "scripts/globals.lua" (after kSeen) and "scripts/mainloop.lua".
  void WriteScripts(const std::string& globals, const std::string& mainLoop);
  // Runs the game; false when RunApplication did not answer 0.
  bool Run();
  // What RunApplication answered the last Run.
  int LastExitCode() const { return lastExitCode_; }
  std::string Log() const;

  TTempDataFolders folders_;
  int lastExitCode_ = -1;
};

}  // namespace TS50
