// The game's own start-up, event, update, draw and shut-down callbacks run headless on a program folder of
// the test's own, with private data folders (so the preferences database starts empty and survives from
// one run to the next within a test). A test gives the steps: one runs in each frame, after the frame's
// update pass and before its drawing, and the run quits after the last.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app/prefs_db.h"
#include "core/base/system_event.h"
#include "core/window/window_manager.h"
#include "game/user_options.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "tests/support/file_tree.h"

struct lua_State;

namespace TS50 {

using TRunStep = std::function<void()>;

class OptionsRunTest : public ::testing::Test {
 protected:
  OptionsRunTest();
  ~OptionsRunTest() override;

  // One run of the game with these steps; false when the game did not end normally. `beforeStart`, when
  // given, writes preferences before the game opens them (with a database of its own).
  bool Run(std::vector<TRunStep> steps, const std::function<void(TPrefsDB&)>& beforeStart = {});

 public:
  // For the steps, which run inside the game.

  // A preference as stored on disk, read by a second database on the same file (so only committed writes
  // show). Only inside a run.
  static int StoredInt(const char* key, int user, int defaultValue);
  static std::string StoredString(const char* key, int user);

  // Runs Lua in the window script; a failure fails the test.
  static void Lua(const std::string& code);
  // A Lua expression's value as text (numbers in Lua's own format; "nil" for nil; booleans as "true" and
  // "false").
  static std::string LuaValue(const std::string& expression);

  // Hands an event to the game's event callback, as the platform would.
  static void SendEvent(int type, int x = 0, int y = 0, int code = 0);

  static UserOptions& Options() { return *UserOptions::GetInstance(); }
  static TAppShell& Shell() { return *TAppShell::Get(); }
  static TWindowManager& Manager() { return *TWindowManager::GetInstance(); }
  // The master volume times the group's volume.
  static float Volume(int group);

 protected:
  TTempDataFolders folders_;
};

}  // namespace TS50
