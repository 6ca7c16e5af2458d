// The real executable, headless, on a real nearly full disk: a 1 MB tmpfs as the data root (in a mount
// namespace of its own, so nothing outlives the test), filled to leave a few kilobytes, as the players who
// reported it had it. A small main script makes three profiles, then, on the full disk, tries to make a
// fourth and to save; the next start, with room again, must read what the full run answered, and a profile
// made then is the only new one. Root only (mounting needs it), as the tests run in CI.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// Each phase of the main script writes its findings as log lines "<phase>: <what>: <values>", which reach
// standard error. "list" walks the profiles (choosing each) and chooses the one that played again.
constexpr char kMainScript[] = R"lua(
local phase = GetConfig("phase", "")
local function say(what, ...)
  local values = {}
  for i = 1, select("#", ...) do values[#values + 1] = tostring((select(i, ...))) end
  DebugOut(phase .. ": " .. what .. ": " .. table.concat(values, " "))
end
local function shown(what, answer)
  say(what, answer, GetNumUsers(), GetCurrentUserName() .. "=" .. LoadGameData())
end
local function list()
  local playing = GetCurrentUserName()
  local count = GetNumUsers()
  local profiles = {}
  local back = -1
  for n = 0, count - 1 do
    SetCurrentUser(n)
    profiles[#profiles + 1] = GetCurrentUserName() .. "=" .. LoadGameData()
    if GetCurrentUserName() == playing then back = n end
  end
  SetCurrentUser(back)
  say("list", count, playing, table.concat(profiles, ","))
end
return function()
  if phase == "make" then
    for _, name in ipairs({ "Ann", "Bob", "Cid" }) do
      shown("create " .. name, CreateNewUser(name))
      shown("save", SaveGameData("game of " .. name))
    end
  elseif phase == "full" then
    shown("create Zed", CreateNewUser("Zed"))
    shown("save", SaveGameData("Zed-1"))
    shown("create Zed", CreateNewUser("Zed"))
    shown("save", SaveGameData("Zed-2"))
  elseif phase == "list" then
    list()
  elseif phase == "room" then
    shown("create Yan", CreateNewUser("Yan"))
    shown("save", SaveGameData("Yan-precious"))
    list()
  end
  QuitGame("phase " .. phase .. " done")
end
)lua";

constexpr char kSettings[] =
    "<?xml version=\"1.0\"?>\n<settings>\n  <audiosink>null</audiosink>\n  <headlessquitafterms>20000</headlessquitafterms>\n"
    "</settings>\n";

// The phases of one run of the script below, each a start of the game: three profiles, the disk filled to
// leave `LEAVE` kilobytes, the full run, room again, the next starts.
constexpr char kShellScript[] = R"sh(
set -u
mount -t tmpfs -o size=1m tmpfs "$DATA" || exit 77
run() {
  XDG_DATA_HOME="$DATA" XDG_RUNTIME_DIR="$RUNTIME" timeout -s KILL 120 "$GAME" --multiple \
    "options=phase=$1" >/dev/null 2>>"$ERRORS"
  echo "exit $1: $?" >>"$ERRORS"
}
run make
dd if=/dev/zero of="$DATA/fill" bs=4096 2>/dev/null
truncate -s "-${LEAVE}K" "$DATA/fill"
sync
echo "free before the full run: $(df -k --output=avail "$DATA" | tail -1) KB" >>"$ERRORS"
run full
rm -f "$DATA/fill"
run list
run room
run list
cp "$DATA/Orrowen Games/Tinmarquee/prefsdb.dat" "$KEEP" 2>/dev/null
umount "$DATA"
exit 0
)sh";

class ProfileTmpfsTest : public ::testing::Test {
 protected:
  ProfileTmpfsTest() {
    const fs::path program = folders_.PathOf("program");
    fs::create_directories(program / "assets");
    std::error_code error;
    fs::create_hard_link(GAME_EXECUTABLE, program / "game", error);
    if (error) fs::copy_file(GAME_EXECUTABLE, program / "game");
    const fs::path source = fs::path(SDK_SOURCE_DIR) / "assets";
    fs::copy(source / "scripts", program / "assets/scripts", fs::copy_options::recursive);
    fs::copy_file(source / "strings.xml", program / "assets/strings.xml");
    WriteTestFile((program / "assets/settings.xml").string(), kSettings);
    WriteTestFile((program / "assets/scripts/mainloop.lua").string(), kMainScript);
    WriteTestFile(folders_.PathOf("phases.sh"), kShellScript);
  }

  // Runs the phases leaving `leaveKb` kilobytes on the full disk; the script's lines by phase and finding,
  // in order. False when the test cannot mount a tmpfs here (not root, no mount namespace).
  bool RunPhases(int leaveKb, std::vector<std::string>* lines, std::string* errors) {
    fs::create_directories(folders_.PathOf("data"));
    fs::create_directories(folders_.PathOf("runtime"));
    fs::remove(folders_.PathOf("errors.txt"));
    const std::string command = "DATA='" + folders_.PathOf("data") + "' RUNTIME='" + folders_.PathOf("runtime") +
                                "' GAME='" + folders_.PathOf("program/game") + "' ERRORS='" +
                                folders_.PathOf("errors.txt") + "' KEEP='" + folders_.PathOf("kept.dat") +
                                "' LEAVE=" + std::to_string(leaveKb) + " unshare -m bash '" +
                                folders_.PathOf("phases.sh") + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    *errors = ReadTestFile(folders_.PathOf("errors.txt"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::istringstream text(*errors);
    lines->clear();
    for (std::string line; std::getline(text, line);) {
      for (const char* phase : {"make: ", "full: ", "list: ", "room: "}) {
        if (line.rfind(phase, 0) == 0) lines->push_back(line);
      }
    }
    return true;
  }

  TTempDataFolders folders_;
};

// The values of a finding: "full: create Zed: false 3 Cid=game of Cid" -> {"false", "3", "Cid=game of Cid"}.
std::vector<std::string> Values(const std::string& line) {
  const std::string values = line.substr(line.find(": ", line.find(": ") + 2) + 2);
  std::vector<std::string> split;
  std::istringstream words(values);
  for (std::string word; words >> word;) split.push_back(word);
  // The last value (a name and a game) may hold spaces.
  const size_t third = values.find(' ', values.find(' ') + 1);
  if (split.size() > 3 && third != std::string::npos) split = {split[0], split[1], values.substr(third + 1)};
  return split;
}

TEST_F(ProfileTmpfsTest, ANearlyFullDiskMakesNoProfileItCannotKeep) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare is not installed";
  int refusedCreations = 0;
  for (const int leaveKb : {16, 20, 24}) {
    SCOPED_TRACE("leaving " + std::to_string(leaveKb) + " KB");
    std::vector<std::string> lines;
    std::string errors;
    if (!RunPhases(leaveKb, &lines, &errors)) GTEST_SKIP() << "no tmpfs could be mounted here: " << errors;
    // make: 6 lines; full: 4; list: 1; room: 2 and a list; list: 1.
    ASSERT_EQ(lines.size(), 15u) << errors;
    for (int line = 0; line < 6; ++line) EXPECT_EQ(Values(lines[size_t(line)])[0], "true") << lines[size_t(line)];
    EXPECT_EQ(lines[5], "make: save: true 3 Cid=game of Cid");

    // The full run: each answer says what memory shows, and the last shown is what the next start reads.
    std::string playing = "Cid=game of Cid";
    int count = 3;
    for (int line = 6; line < 10; ++line) {
      const std::vector<std::string> values = Values(lines[size_t(line)]);
      ASSERT_EQ(values.size(), 3u) << lines[size_t(line)];
      const bool creation = lines[size_t(line)].find("create") != std::string::npos;
      if (creation) {
        if (values[0] == "true") {
          ++count;
          playing = "Zed=";
        } else {
          ++refusedCreations;
        }
      } else if (values[0] == "true") {
        playing = playing.substr(0, playing.find('=') + 1) + (line == 7 ? "Zed-1" : "Zed-2");
      }
      EXPECT_EQ(values[1], std::to_string(count)) << lines[size_t(line)];
      EXPECT_EQ(values[2], playing) << lines[size_t(line)];
    }
    // The next start, with room again, reads what the full run showed last.
    const std::vector<std::string> listed = Values(lines[10]);
    ASSERT_EQ(listed.size(), 3u) << lines[10];
    EXPECT_EQ(listed[0], std::to_string(count)) << lines[10];
    EXPECT_EQ(listed[1], playing.substr(0, playing.find('='))) << lines[10];
    EXPECT_NE(listed[2].find(playing), std::string::npos) << lines[10];
    EXPECT_NE(listed[2].front(), '=') << "a profile without a name";
    EXPECT_EQ(listed[2].find(",="), std::string::npos) << "a profile without a name";
    // Yan, made with room, is the only new profile, and keeps her game.
    EXPECT_EQ(lines[11], "room: create Yan: true " + std::to_string(count + 1) + " Yan=");
    EXPECT_EQ(lines[12], "room: save: true " + std::to_string(count + 1) + " Yan=Yan-precious");
    const std::string withYan = listed[2] + ",Yan=Yan-precious";
    EXPECT_EQ(lines[13], "room: list: " + std::to_string(count + 1) + " Yan " + withYan);
    EXPECT_EQ(lines[14], "list: list: " + std::to_string(count + 1) + " Yan " + withYan);
  }
  EXPECT_GT(refusedCreations, 0) << "no creation was refused: the disk was not full enough";
}

}  // namespace
}  // namespace TS50
