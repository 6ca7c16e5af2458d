#include "tests/support/guide_run.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/sound/sound_manager.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/game_callbacks.h"
#include "launch/app_shell.h"
#include "sys/audio/null/manual_sink.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// The run in progress.
std::function<bool()> gEachFrame;
std::shared_ptr<audio::ManualSink> gSink;
std::function<void()> gBeforeStart;
int gFrameLimit = 0;
int gFrames = 0;
bool gReachedLimit = false;

bool Init(const char* commandLine) {
  if (gBeforeStart) gBeforeStart();
  // Replaces the shell's sound manager before the game sets its volumes.
  if (gSink) {
    delete TSoundManager::GetInstance();
    new TSoundManager(gSink);
  }
  return qmInit(commandLine);
}

void Update(float elapsedSeconds) {
  GameUpdate(elapsedSeconds);
  ++gFrames;
  const bool goOn = gEachFrame();
  if (goOn && gFrames >= gFrameLimit) gReachedLimit = true;
  if (!goOn || gReachedLimit) TAppShell::Get()->PostQuit(0);
}

// The top-level names of the relative paths.
std::set<std::string> FirstParts(const std::map<std::string, std::string>& files) {
  std::set<std::string> parts;
  for (const auto& [path, contents] : files) parts.insert(path.substr(0, path.find('/')));
  return parts;
}

}  // namespace

TGuideRun::TGuideRun(const std::string& assets, const std::map<std::string, std::string>& ownFiles) {
  const fs::path folder = folders_.PathOf("program/assets");
  fs::create_directories(folder);
  const std::set<std::string> own = FirstParts(ownFiles);
  for (const fs::directory_entry& entry : fs::directory_iterator(assets)) {
    const std::string name = entry.path().filename().string();
    if (own.count(name) == 0) fs::create_symlink(fs::canonical(entry.path()), folder / name);
  }
  EXPECT_TRUE(WriteFileTree(folder.string(), ownFiles));
}

TGuideRun::~TGuideRun() {
  ResetDebugLog();
  ResetSettings();
  ResetFileSystem();
}

void TGuideRun::Run(const std::function<bool()>& eachFrame, int frameLimit) {
  gEachFrame = eachFrame;
  gSink = sink_;
  gBeforeStart = beforeStart_;
  gFrameLimit = frameLimit;
  gFrames = 0;
  gReachedLimit = false;
  // As the executable's entry sets them, the program folder being the test's.
  ResetSettings();
  const std::string settings = ReadTestFile(folders_.PathOf("program/assets/settings.xml"));
  if (!settings.empty()) ApplySettingsDocument(settings.data(), static_cast<int>(settings.size()), "settings.xml");
  GameSetupSettings();
  SetSetting("programdir", (folders_.PathOf("program") + "/").c_str());
  SetSetting("headless", "1");
  // No waiting for a display refresh between frames.
  SetSetting("vsync", "0");
  // A run ends by its own bound (its frames, or what it waits for), never by the game's headless time
  // limit: a slow build (a loaded machine, the thread checker) would meet that first.
  SetSetting("headlessquitafterms", "0");
  for (const auto& [key, value] : overrides_) SetSetting(key.c_str(), value.c_str());
  // The game's data folder follows its identity.
  logPath_ = folders_.PathOf("data/" + std::string(GetSetting("publisher", "").CStr()) + "/" +
                             GetSetting("gamename", "").CStr() + "/logfile.txt");
  exitCode_ = RunApplication("game --multiple", Init, GameHandleEvent, GameDraw, Update, GameShutdown, false);
  frames_ = gFrames;
  reachedLimit_ = gReachedLimit;
  gEachFrame = nullptr;
  gSink.reset();
  gBeforeStart = nullptr;
}

std::string TGuideRun::Log() const {
  WriteHeldDebugLogCounts();
  return logPath_.empty() ? std::string() : ReadTestFile(logPath_);
}

lua_State* TGuideRun::WindowScriptState() { return TWindowManager::GetInstance()->GetWindowScript()->GetOwnLuaState(); }

std::string TGuideRun::LuaValue(const std::string& expression) {
  lua_State* L = WindowScriptState();
  const TLuaStackGuard guard(L);
  const std::string code = "return tostring(" + expression + ")";
  if (luaL_loadbuffer(L, code.data(), code.size(), "=value") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    return "error: " + std::string(lua_tostring(L, -1));
  }
  return lua_tostring(L, -1);
}

void TGuideRun::RunLua(const std::string& code) {
  TWindowManager::GetInstance()->GetWindowScript()->DoLuaString(code.c_str());
}

std::vector<std::string> LogComplaints(const std::string& log) {
  std::vector<std::string> complaints;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"error", "warning", "not found", "fail", "cannot", "could not", "missing", "ignored"}) {
      if (lower.find(word) != std::string::npos) complaints.push_back(line);
    }
  }
  return complaints;
}

std::string LogLineText(const std::string& line) {
  // "Www Mmm dd hh:mm:ss yyyy: ": a line that goes on an entry of several lines has no stamp.
  constexpr size_t kStampLength = 26;
  const bool stamped = line.size() >= kStampLength && line.compare(kStampLength - 2, 2, ": ") == 0 &&
                       line[3] == ' ' && line[7] == ' ' && line[13] == ':' && line[16] == ':';
  return stamped ? line.substr(kStampLength) : line;
}

std::vector<std::string> LogLinesAfter(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::string text = LogLineText(line);
    if (text.rfind(prefix, 0) == 0) lines.push_back(text.substr(prefix.size()));
  }
  return lines;
}

}  // namespace TS50
