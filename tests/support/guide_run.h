// The game run in-process (for the guide's tests and the sample game's scenario), as its executable runs
// it but headless: the settings of
// the assets folder's settings.xml, then the game's own, then RunApplication with the game's callbacks.
// The program folder is the test's own: its assets folder links every file and folder of an assembled
// assets folder (the sample game's or an example's) but those the test writes itself, and the data
// folders are private. A frame function runs once a frame, after the game's update pass.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"

struct lua_State;

namespace TS50 {

namespace audio {
class ManualSink;
}

class TGuideRun {
 public:
  // `assets`: the assembled assets folder. `ownFiles`: assets-relative path -> contents, written in place
  // of the linked file or folder they lie in ("scripts/mainloop.lua" replaces the whole "scripts").
  TGuideRun(const std::string& assets, const std::map<std::string, std::string>& ownFiles);
  ~TGuideRun();
  TGuideRun(const TGuideRun&) = delete;
  TGuideRun& operator=(const TGuideRun&) = delete;

  // Sound then plays into this sink alone, which only the test advances (no sound thread).
  void UseManualSink(std::shared_ptr<audio::ManualSink> sink) { sink_ = std::move(sink); }
  // A setting given over the settings file's, as the command line gives it.
  void OverrideSetting(const std::string& key, const std::string& value) { overrides_[key] = value; }
  // Runs at the start of the game's start-up, before the game opens its preferences (the data folders
  // are set by then): a test writes preferences there.
  void BeforeStart(std::function<void()> beforeStart) { beforeStart_ = std::move(beforeStart); }

  // Runs the game. `eachFrame` runs after every update pass; when it answers false the game is asked to
  // quit. After `frameLimit` frames the game is asked to quit all the same.
  void Run(const std::function<bool()>& eachFrame, int frameLimit);
  // How the last run went.
  int ExitCode() const { return exitCode_; }
  int FramesRun() const { return frames_; }
  bool ReachedFrameLimit() const { return reachedLimit_; }

  // The debug log file of the runs so far, in the data folder of the game's identity, with the repeat
  // counts the log holds back written first.
  std::string Log() const;
  std::string ProgramFolder() const { return folders_.PathOf("program"); }

  // Inside a run: the window script's own Lua state, and a Lua expression's value there as text
  // (tostring's; "error: " and the message when it fails).
  static lua_State* WindowScriptState();
  static std::string LuaValue(const std::string& expression);
  // Runs Lua text in the window script as the game runs its calls into the scripts.
  static void RunLua(const std::string& code);

 private:
  TTempDataFolders folders_;
  std::shared_ptr<audio::ManualSink> sink_;
  std::function<void()> beforeStart_;
  std::map<std::string, std::string> overrides_;
  std::string logPath_;
  int exitCode_ = -1;
  int frames_ = 0;
  bool reachedLimit_ = false;
};

// The lines of a log (or of standard error) that tell of something amiss: an error, a warning, a file
// not found or missing, a failure.
std::vector<std::string> LogComplaints(const std::string& log);
// A line of the log without its time stamp.
std::string LogLineText(const std::string& line);
// The lines of the log (time stamps cut off) that begin with `prefix`, without it, in order.
std::vector<std::string> LogLinesAfter(const std::string& log, const std::string& prefix);

}  // namespace TS50
