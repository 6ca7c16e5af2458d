// The real executable, headless, on program folders broken in one way each: every run says on standard
// error what is wrong, with the file or folder it concerns, and ends as a run of that kind should.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launch/app_shell.h"
#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// A short run with the null sound output, whatever the settings file says: the main script quits 300 ms
// after its first room is shown, however long a busy machine takes to show it (no time limit meets a slow
// start first; the runs' own limit of a minute only catches a hang).
constexpr char kShortRun[] = "options=quitafterms=300&headlessquitafterms=0&audiosink=null";

// The words that run a command as a user without root's override of file permissions: none for other
// users; for root, setpriv without the two capabilities. Nothing when setpriv is missing.
std::optional<std::string> WithoutPermissionOverride() {
  if (geteuid() != 0) return std::string();
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return std::nullopt;
  return std::string("setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search");
}

// Whether the file opens as a regular file and its read fails.
bool ReadFails(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int descriptor = open(path, O_RDONLY);
  if (descriptor < 0) return false;
  char byte;
  const bool fails = read(descriptor, &byte, 1) < 0;
  close(descriptor);
  return fails;
}

// A named pipe in place of a file, with no writer or reader.
void MakePipe(const fs::path& file) {
  fs::create_directories(file.parent_path());
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0644), 0) << file;
}

// Every file and folder below `folder` but `except`, each with what it holds: a regular file its size, its
// time of change and, up to a megabyte (not the executable's links), its bytes; a symbolic link its
// target; anything else its kind. A named pipe is never opened, a link never followed.
std::map<std::string, std::string> ContentsBelow(const std::string& folder, const std::string& except) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string path = entry->path().string();
    const fs::file_status status = entry->symlink_status();
    if (path == except) continue;
    struct stat file {};
    if (fs::is_regular_file(status) && lstat(path.c_str(), &file) == 0) {
      contents[path] = "file of " + std::to_string(file.st_size) + " bytes changed at " +
                       std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec) + ": " +
                       (file.st_size <= (1 << 20) ? ReadTestFile(path) : std::string());
    } else if (fs::is_symlink(status)) {
      contents[path] = "link: " + fs::read_symlink(entry->path(), error).string();
    } else {
      contents[path] = "kind " + std::to_string(int(status.type()));
    }
  }
  return contents;
}

// The paths of two ContentsBelow that differ, each marked made, gone or changed.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changes;
  for (const auto& [path, contents] : after) {
    const auto was = before.find(path);
    if (was == before.end()) {
      changes.push_back("made: " + path);
    } else if (was->second != contents) {
      changes.push_back("changed: " + path);
    }
  }
  for (const auto& [path, contents] : before) {
    if (after.count(path) == 0) changes.push_back("gone: " + path);
  }
  return changes;
}

class BrokenFolderTest : public ::testing::Test {
 protected:
  // A program folder: a link to the game beside an assets folder holding the project's scripts, strings
  // and settings.
  fs::path MakeProgram(const std::string& name) const {
    const fs::path program = folders_.PathOf(name);
    fs::create_directories(program / "assets");
    std::error_code error;
    fs::create_hard_link(GAME_EXECUTABLE, program / "game", error);
    if (error) fs::copy_file(GAME_EXECUTABLE, program / "game");
    const fs::path sourceAssets = fs::path(SDK_SOURCE_DIR) / "assets";
    fs::copy(sourceAssets / "scripts", program / "assets/scripts", fs::copy_options::recursive);
    for (const char* file : {"strings.xml", "settings.xml"}) fs::copy_file(sourceAssets / file, program / "assets" / file);
    return program;
  }

  // A maker's game laid out as the README lays out a game outside the tree: the maker's folder `name`
  // holding its assets (the project's, under an identity of its own), and games/<name>, a program folder
  // of the game linked there beside `assets`, a symbolic link to the maker's.
  fs::path MakeOutsideGame(const std::string& name) const {
    const fs::path maker = MakeProgram(name);
    fs::remove(maker / "game");
    const fs::path settings = maker / "assets/settings.xml";
    std::string text = ReadTestFile(settings.string());
    text.insert(text.find("</settings>"), "<publisher>Ferry Works</publisher><gamename>" + name + "</gamename>");
    WriteTestFile(settings.string(), text);
    const fs::path program = folders_.PathOf("games/" + name);
    fs::create_directories(program);
    LinkProgram(GAME_EXECUTABLE, program.string());
    fs::create_directory_symlink(maker / "assets", program / "assets");
    return program;
  }

  // Runs the game of the program folder headless after `prefix` (environment settings, wrappers), beside
  // other copies of it unless `multiple` is false (it then looks for the single-copy lock); its exit status,
  // or -1 when it did not exit normally (a hard limit kills it).
  int Run(const fs::path& program, const std::string& prefix, const std::string& arguments,
          bool multiple = true) const {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + prefix + " timeout -s KILL 60 '" +
                                (program / "game").string() + "' " + (multiple ? "--multiple " : "") + "'" +
                                arguments + "' >/dev/null 2>'" + Errors() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Errors() const { return folders_.PathOf("errors.txt"); }
  // The per-user data root and the game's folder in it.
  std::string DataRoot() const { return folders_.PathOf("data"); }
  std::string GameData() const { return DataRoot() + "/Orrowen Games/Tinmarquee"; }
  // The all-users data root.
  std::string CommonDataRoot() const { return folders_.PathOf("common-data"); }

  TTempDataFolders folders_;
};

TEST_F(BrokenFolderTest, EachSaysWhatIsWrongOnStandardError) {
  const auto rewrite = [](const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadTestFile(file.string());
    text.replace(text.find(from), from.size(), to);
    WriteTestFile(file.string(), text);
  };
  struct TCase {
    const char* name;
    std::function<void(const fs::path& assets)> breakFolder;
    std::string environment;  // assignments for env
    bool asUserWithoutOverride;
    std::vector<std::string> expected;  // each on standard error
  };
  const std::string debugLog = "The debug log " + GameData() + "/logfile.txt cannot be written: ";
  // A data root where no folder can be made: the first step (the publisher's folder) fails with its own
  // reason, which the log and the preferences give rather than the game folder's "No such file".
  const std::string unmadeFolder = "cannot be made (Permission denied)";
  const std::string readOnlyRoot = DataRoot() + "/read-only";
  // Root may not make folders in /sys whatever its permissions are: the reason the system gives there.
  const std::string sysReason = mkdir("/sys/Orrowen Games", 0755) == 0 ? "made" : std::strerror(errno);
  const TCase cases[] = {
      {"strings.xml cut mid-row",
       [&](const fs::path& assets) {
         const std::string text = ReadTestFile((assets / "strings.xml").string());
         WriteTestFile((assets / "strings.xml").string(), text.substr(0, text.find("Tinmarquee</Data>")));
       },
       "", false,
       {"String table strings.xml is not well-formed XML: ", "; its rows are read as far as they go\n",
        "Debug log: " + GameData() + "/logfile.txt\n"}},
      {"strings.xml with a mismatched tag",
       [&](const fs::path& assets) { rewrite(assets / "strings.xml", "</Cell></Row>", "</Cel></Row>"); }, "", false,
       {"String table strings.xml is not well-formed XML: Error reading end tag. (line 5); its rows are read as far "
        "as they go\n"}},
      // No settings.xml at all is no mistake: the game runs on the defaults, as the sample game.
      {"no settings.xml", [](const fs::path& assets) { fs::remove(assets / "settings.xml"); }, "", false,
       {"Debug log: " + GameData() + "/logfile.txt\n"}},
      {"strings.xml a named pipe", [](const fs::path& assets) { MakePipe(assets / "strings.xml"); }, "", false,
       {"File strings.xml cannot be read (Not a regular file but a named pipe)\n"}},
      {"logfile.txt a named pipe", [&](const fs::path&) { MakePipe(GameData() + "/logfile.txt"); }, "", false,
       {debugLog + "Not a regular file but a named pipe; log lines go to standard error only\n"}},
      {"a plug-in a named pipe", [](const fs::path& assets) { MakePipe(assets / "extra.qmmod"); }, "", false,
       {"Plug-in module 'extra.qmmod' not loaded: Not a regular file but a named pipe\n"}},
      {"XDG_DATA_HOME a file", [&](const fs::path&) { WriteTestFile(DataRoot() + "/file", "x"); },
       "XDG_DATA_HOME='" + DataRoot() + "/file'", false,
       {"The debug log " + DataRoot() + "/file/Orrowen Games/Tinmarquee/logfile.txt cannot be written: its folder "
        "cannot be made (Not a directory); log lines go to standard error only\n"}},
      {"a read-only data folder",
       [&](const fs::path&) {
         fs::create_directories(GameData());
         chmod(GameData().c_str(), 0555);
       },
       "", true,
       {debugLog + "Permission denied; log lines go to standard error only\n",
        "Preferences database " + GameData() + "/prefsdb.dat cannot be used: unable to open database file "
        "(Permission denied)\n"}},
      {"an empty read-only data root",
       [&](const fs::path&) {
         fs::create_directories(readOnlyRoot);
         chmod(readOnlyRoot.c_str(), 0555);
       },
       "XDG_DATA_HOME='" + readOnlyRoot + "'", true,
       {"The debug log " + readOnlyRoot + "/Orrowen Games/Tinmarquee/logfile.txt cannot be written: its folder " +
            unmadeFolder + "; log lines go to standard error only\n",
        "Preferences database " + readOnlyRoot + "/Orrowen Games/Tinmarquee/prefsdb.dat cannot be used: its folder " +
            unmadeFolder + "\n"}},
      {"/sys as the data root", [](const fs::path&) {}, "XDG_DATA_HOME=/sys", false,
       {"The debug log /sys/Orrowen Games/Tinmarquee/logfile.txt cannot be written: its folder cannot be made (" +
            sysReason + "); log lines go to standard error only\n",
        "Preferences database /sys/Orrowen Games/Tinmarquee/prefsdb.dat cannot be used: its folder cannot be made (" +
            sysReason + ")\n",
        // The preferences live in memory: the game knows its first profile is not saved, and tells the player.
        "Profile not saved: Player\n", "Progress cannot be saved: the player is told\n"}},
  };
  const std::optional<std::string> withoutOverride = WithoutPermissionOverride();
  int serial = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asUserWithoutOverride && !withoutOverride) {
      std::printf("Skipped \"%s\": running as root and setpriv is not installed\n", c.name);
      continue;
    }
    for (const std::string& root : {DataRoot(), CommonDataRoot()}) {
      fs::remove_all(root);
      fs::create_directories(root);
    }
    const fs::path program = MakeProgram("program" + std::to_string(serial++));
    c.breakFolder(program / "assets");
    const std::string prefix = c.environment + " " + (c.asUserWithoutOverride ? *withoutOverride : std::string());
    EXPECT_EQ(Run(program, prefix, kShortRun), 0);
    const std::string errors = ReadTestFile(Errors());
    for (const std::string& text : c.expected) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
    // The game runs on without what it could not read or write.
    EXPECT_NE(errors.find("QuitGame: quitafterms reached"), std::string::npos) << errors;
    // Nothing claims a log file that was never written.
    if (errors.find("cannot be written") != std::string::npos) {
      EXPECT_EQ(errors.find("Debug log: "), std::string::npos) << errors;
    }
    if (fs::exists(GameData())) chmod(GameData().c_str(), 0755);
    if (fs::exists(readOnlyRoot)) chmod(readOnlyRoot.c_str(), 0755);
  }
}

// Every way a game's program folder can be broken, its assets folder or its settings.xml, each run with the
// single-copy lock looked for, beside the data folder of the game the executable is without its settings
// (the sample game's: its log, preferences and all-users folder, made by a run of its own): the broken
// game never starts as that game. It ends with status 1 and says on standard error what is wrong and
// where, and writes nothing anywhere: every file below the test's folders (the data roots, the desktop,
// the program folders) is as it was. (Without any settings.xml the game is the sample game, and runs as
// it: EachSaysWhatIsWrongOnStandardError's "no settings.xml".) Once more while the sample game runs: the
// broken one says its own reason, not that the game is already running.
TEST_F(BrokenFolderTest, ABrokenProgramFolderStopsTheStartAndWritesNothing) {
  struct TCase {
    const char* name;
    // Breaks the game of the program folder, whose assets are a link to the maker's folder's.
    std::function<void(const fs::path& program, const fs::path& maker)> breakGame;
    std::vector<std::string> expected;  // each on standard error
    bool asUserWithoutOverride = false;
    std::string skipped = {};  // why the row cannot run here; "" when it can
  };
  const fs::path sample = MakeProgram("sample");
  ASSERT_EQ(Run(sample, "", kShortRun, false), 0) << ReadTestFile(Errors());
  for (const char* file : {"logfile.txt", "prefsdb.dat"}) ASSERT_TRUE(fs::exists(GameData() + "/" + file)) << file;

  const fs::path maker = folders_.PathOf("Ferryman");
  const fs::path program = folders_.PathOf("games/Ferryman");
  const std::string assets = (program / "assets").string();
  const std::string cannotStart = ": the game cannot start\n";
  const std::string withoutSettings = "The game cannot start without its settings\n";
  const auto settingsUnreadable = [&](const std::string& reason) {
    return std::vector<std::string>{"Settings file ::assets/settings.xml cannot be read (" + reason + ")\n",
                                    withoutSettings};
  };
  const auto replaceSettings = [](const fs::path& maker, const auto& make) {
    fs::remove(maker / "assets/settings.xml");
    make(maker / "assets/settings.xml");
  };
  // A regular file of a size whose read fails with EINVAL.
  const char* const kFailingRead = "/sys/class/net/lo/speed";
  const std::string failingReadMissing = ReadFails(kFailingRead) ? "" : std::string(kFailingRead) + " reads";
  const TCase cases[] = {
      {"no assets", [](const fs::path& program, const fs::path&) { fs::remove(program / "assets"); },
       {"The assets folder " + assets + " is missing" + cannotStart}},
      // The maker renamed their folder after the program folder was laid out.
      {"assets a link to a renamed folder",
       [](const fs::path&, const fs::path& maker) { fs::rename(maker, maker.string() + " (old)"); },
       {"The assets folder " + assets + " is a symbolic link to " + maker.string() + "/assets, which is missing" +
        cannotStart}},
      {"assets a regular file",
       [](const fs::path& program, const fs::path&) {
         fs::remove(program / "assets");
         WriteTestFile((program / "assets").string(), "x");
       },
       {"The assets folder " + assets + " is not a folder but a regular file" + cannotStart}},
      // Opened, it would hold the start until a writer came.
      {"assets a named pipe", [](const fs::path& program, const fs::path&) { MakePipe(program / "assets"); },
       {"The assets folder " + assets + " is not a folder but a named pipe" + cannotStart}},
      {"assets a link to itself",
       [](const fs::path& program, const fs::path&) {
         fs::remove(program / "assets");
         fs::create_symlink("assets", program / "assets");
       },
       {"The assets folder " + assets + " cannot be reached (Too many levels of symbolic links)" + cannotStart}},
      // Root reads whatever the permission bits say: these runs drop the two capabilities that let it.
      {"assets unreadable", [](const fs::path&, const fs::path& maker) { chmod((maker / "assets").c_str(), 0); },
       {"The assets folder " + assets + " cannot be read (Permission denied)" + cannotStart}, true},
      {"assets behind a folder nobody may enter",
       [](const fs::path&, const fs::path& maker) { chmod(maker.c_str(), 0); },
       {"The assets folder " + assets + " cannot be reached (Permission denied)" + cannotStart}, true},
      // A settings.xml that is there but cannot be read or parsed stops the start: without it the game
      // would run as the executable's own.
      {"settings.xml a folder",
       [&](const fs::path&, const fs::path& maker) {
         replaceSettings(maker, [](const fs::path& file) { fs::create_directory(file); });
       },
       settingsUnreadable("Is a directory")},
      {"settings.xml unreadable",
       [](const fs::path&, const fs::path& maker) { chmod((maker / "assets/settings.xml").c_str(), 0); },
       settingsUnreadable("Permission denied"), true},
      // Reading a named pipe would wait for a writer: the start would hang, deaf to the time limit.
      {"settings.xml a named pipe",
       [](const fs::path&, const fs::path& maker) { MakePipe(maker / "assets/settings.xml"); },
       settingsUnreadable("Not a regular file but a named pipe")},
      // A device would never end.
      {"settings.xml a link to /dev/zero",
       [&](const fs::path&, const fs::path& maker) {
         replaceSettings(maker, [](const fs::path& file) { fs::create_symlink("/dev/zero", file); });
       },
       settingsUnreadable("Not a regular file but a character device")},
      {"settings.xml a link to nothing",
       [&](const fs::path&, const fs::path& maker) {
         replaceSettings(maker, [](const fs::path& file) { fs::create_symlink("settings-gone.xml", file); });
       },
       settingsUnreadable("No such file or directory: it is a symbolic link to nothing")},
      {"settings.xml a link to itself",
       [&](const fs::path&, const fs::path& maker) {
         replaceSettings(maker, [](const fs::path& file) { fs::create_symlink("settings.xml", file); });
       },
       settingsUnreadable("Too many levels of symbolic links")},
      // A regular file whose read fails: the loopback device's link speed, which it has none of.
      {"settings.xml a file whose read fails",
       [&](const fs::path&, const fs::path& maker) {
         replaceSettings(maker, [&](const fs::path& file) { fs::create_symlink(kFailingRead, file); });
       },
       settingsUnreadable("Invalid argument"), false, failingReadMissing},
  };
  const std::optional<std::string> withoutOverride = WithoutPermissionOverride();
  // Every file below the test's folders: the broken game's run must leave them as they were.
  const auto everything = [&] { return ContentsBelow(folders_.Path(), Errors()); };
  const auto expectStoppedAndSaid = [&](int status, const std::vector<std::string>& expected) {
    const std::string errors = ReadTestFile(Errors());
    EXPECT_EQ(status, kExitFailedStart) << errors;
    for (const std::string& text : expected) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
    EXPECT_EQ(errors.find("Debug log: "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("is already running"), std::string::npos) << errors;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asUserWithoutOverride && !withoutOverride) {
      std::printf("Skipped \"%s\": running as root and setpriv is not installed\n", c.name);
      continue;
    }
    if (!c.skipped.empty()) {
      std::printf("Skipped \"%s\": %s\n", c.name, c.skipped.c_str());
      continue;
    }
    fs::remove_all(program);
    fs::remove_all(maker);
    fs::remove_all(maker.string() + " (old)");
    ASSERT_EQ(MakeOutsideGame("Ferryman"), program);
    c.breakGame(program, maker);
    const std::map<std::string, std::string> before = everything();
    const int status = Run(program, c.asUserWithoutOverride ? *withoutOverride : std::string(), kShortRun, false);
    expectStoppedAndSaid(status, c.expected);
    EXPECT_EQ(Changes(before, everything()), std::vector<std::string>{});
    // Back to what MakeOutsideGame made; a link is never followed (one leads to /dev/zero).
    for (const fs::path& locked : {maker, maker / "assets", maker / "assets/settings.xml"}) {
      std::error_code error;
      const fs::file_status status = fs::symlink_status(locked, error);
      if (fs::is_directory(status) || fs::is_regular_file(status)) {
        chmod(locked.c_str(), fs::is_directory(status) ? 0755 : 0644);
      }
    }
  }

  SCOPED_TRACE("while the sample game runs");
  fs::remove_all(program);
  fs::remove_all(maker);
  ASSERT_EQ(MakeOutsideGame("Ferryman"), program);
  fs::remove(program / "assets");
  const std::string sampleErrors = folders_.PathOf("sample.txt");
  // The log of an earlier run would say the game runs before this one has even set up its handling of
  // signals.
  fs::remove(GameData() + "/logfile.txt");
  TGameProcess running((sample / "game").string(), {"options=headlessquitafterms=0&quitafterms=0&audiosink=null"},
                       sampleErrors, "");
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(WaitForText(GameData() + "/logfile.txt", "Room shown: workshop", 120000)) << ReadTestFile(sampleErrors);
  const std::vector<std::string> expected = {"The assets folder " + assets + " is missing" + cannotStart};
  expectStoppedAndSaid(Run(program, "-u XDG_RUNTIME_DIR", kShortRun, false), expected);
  running.Signal(SIGTERM);
  EXPECT_EQ(running.WaitForExit(60000), 0) << ReadTestFile(sampleErrors);
  // The running copy's log is its own.
  EXPECT_EQ(ReadTestFile(GameData() + "/logfile.txt").find(expected[0]), std::string::npos);
}

// Start-up cases of the real program, each with its exit status and its line on standard error: a settings
// file that does not parse, plain coroutines for the main script (several runs, each ended by its quit
// rule), values that are not numbers or out of range for the integer and
// on/off settings (from settings.xml and from the command line), and the command line's other settings.
TEST_F(BrokenFolderTest, StartupCasesEndWithTheirStatusAndLine) {
  struct TCase {
    const char* name;
    std::string settings;   // elements added to settings.xml, after one that takes its time limit away
    std::string options;    // the command line's options= pairs, over those of a short run
    int runs;
    int status;
    std::vector<std::string> expected;  // each on standard error
    std::vector<std::string> unexpected = {};  // none on standard error
    bool startInOwnFolder = false;       // started from the folder startFolder, not the test's
  };
  const std::string startFolder = folders_.PathOf("start");
  const std::string huge = "99999999999999999999";
  const std::string nines(10000, '9');
  const std::string quitRule = "QuitGame: quitafterms reached";
  // A run that keeps a limit of 10000 ms ends by its quit rule, or by the limit where a busy machine took
  // nearly that long to show the first room: either is the end of a run of that kind.
  const std::string quitRuleOrLimit = "the quit rule, or the limit of 10000 ms";
  const auto says = [&](const std::string& errors, const std::string& line) {
    if (line != quitRuleOrLimit) return errors.find(line) != std::string::npos;
    return errors.find(quitRule) != std::string::npos ||
           errors.find("The headless time limit of 10000 ms has passed") != std::string::npos;
  };
  const TCase cases[] = {
      // The main script waits for messages 60 times a second while ProcessGame runs on its stack.
      {"nojit on", "<nojit>1</nojit><headlessquitafterms>0</headlessquitafterms>", "quitafterms=1500&", 20, 0,
       {quitRule}},
      {"headless limit too large", "<headlessquitafterms>" + huge + "</headlessquitafterms>", "", 1, 0,
       {"Setting headlessquitafterms=" + huge + " is out of its range 0 to 2147483647: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n", quitRuleOrLimit}},
      {"headless limit 2^31 on the command line", "", "headlessquitafterms=2147483648&", 1, 0,
       {"Setting headlessquitafterms=2147483648 is out of its range 0 to 2147483647: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n"}},
      {"headless limit negative", "<headlessquitafterms>-1</headlessquitafterms>", "", 1, 0,
       {"Setting headlessquitafterms=-1 is out of its range 0 to 2147483647: 10000 is used\n"}},
      {"headless limit of ten thousand nines", "<headlessquitafterms>" + nines + "</headlessquitafterms>", "",
       1, 0,
       {"Setting headlessquitafterms=" + nines.substr(0, 40) +
        "... (10000 characters) is out of its range 0 to 2147483647: 10000 is used\n"}},
      {"headless limit 1e308", "<headlessquitafterms>1e308</headlessquitafterms>", "", 1, 0,
       {"Setting headlessquitafterms=1e308 is out of its range 0 to 2147483647: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n"}},
      {"raster threads", "<maxrasterthreads>4294967297</maxrasterthreads>", "", 1, 0,
       {"Setting maxrasterthreads=4294967297 is out of its range 0 to 2147483647: 2147483647 is used\n"}},
      {"texture budget and memory cap", "", "virtualvram=-5&memorymax=" + huge + "&", 1, 0,
       {"Setting virtualvram=-5 is out of its range 0 to 2147483647: 0 is used\n",
        "Setting memorymax=" + huge + " is out of its range 0 to 2147483647: 2147483647 is used\n"}},
      {"an on/off setting", "<noflipcenter>4294967297</noflipcenter>", "", 1, 0,
       {"Setting noflipcenter=4294967297 is out of its range -2147483648 to 2147483647: 0 is used\n", quitRule}},
      // The game never runs as another (the executable's own identity): no data folder, log or profile.
      {"a settings.xml that does not parse", "<gamename>Lamproom</gamenme>", "", 1, 1,
       {"Settings file ::assets/settings.xml is not well-formed XML: Error reading end tag. (line 11)\n",
        "The game cannot start without its settings\n"},
       {"Debug log: ", "Profile made"}},
      {"raster threads on the command line", "", "maxrasterthreads=-1&", 1, 0,
       {"Setting maxrasterthreads=-1 is out of its range 0 to 2147483647: 0 is used\n", quitRule}},
      {"a second options= word", "", "audiosink=null options=maxrasterthreads=x&", 1, 0,
       {"Setting maxrasterthreads=x is not a number: 0 is used\n", quitRule}},
      {"headless limit a word", "<headlessquitafterms>abc</headlessquitafterms>", "", 1, 0,
       {"Setting headlessquitafterms=abc is not a number: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n", quitRuleOrLimit}},
      {"headless limit empty", "<headlessquitafterms></headlessquitafterms>", "", 1, 0,
       {"Setting headlessquitafterms= is not a number: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n"}},
      {"headless limit hexadecimal on the command line", "", "headlessquitafterms=0x10&", 1, 0,
       {"Setting headlessquitafterms=0x10 is not a number: 10000 is used\n",
        "Without a window the game ends after 10000 ms at most\n"}},
      // The grace after a limit near the int range is added without wrapping round: the game quits by its
      // own rule, not at once.
      {"headless limit 1000 ms below the int range's end", "<headlessquitafterms>2147482649</headlessquitafterms>",
       "", 1, 0, {"Without a window the game ends after 2147482649 ms at most\n", quitRule},
       {"has passed: closing"}},
      {"headless limit at the int range's end", "", "headlessquitafterms=2147483647&", 1, 0,
       {"Without a window the game ends after 2147483647 ms at most\n", quitRule}, {"has passed: closing"}},
      {"on/off settings beyond the int range", "<nojit>2147483648</nojit><vsyncwinmode>1e400</vsyncwinmode>",
       "keepogguncompressed=2147483648&lpsonescript=1e400&", 1, 0,
       {"Setting nojit=2147483648 is out of its range -2147483648 to 2147483647: 0 is used\n",
        "Setting vsyncwinmode=1e400 is out of its range -2147483648 to 2147483647: 1 is used\n",
        "Setting keepogguncompressed=2147483648 is out of its range -2147483648 to 2147483647: 0 is used\n",
        "Setting lpsonescript=1e400 is out of its range -2147483648 to 2147483647: 0 is used\n", quitRule}},
      {"an empty encryption key on the command line", "", "encryptionkey=&", 1, 0,
       {"Setting encryptionkey= from the command line is refused: the preferences cannot be kept without a key\n",
        quitRule},
       {"No encryption key set"}},
      // A relative path is the folder's the game was started in, as a path on the command line is.
      {"a relative first frame file", "", "firstframefile=first.png&", 1, 0,
       {"First frame saved to " + startFolder + "/first.png\n", quitRule}, {}, true},
  };
  int serial = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = MakeProgram("startup" + std::to_string(serial++));
    const fs::path settings = program / "assets/settings.xml";
    std::string text = ReadTestFile(settings.string());
    // The project's limit could meet a start that a busy machine makes slow, before the quit rule: a row
    // keeps a limit only where it gives one (a later element, or the command line, sets it over this).
    text.insert(text.find("</settings>"), "<headlessquitafterms>0</headlessquitafterms>" + c.settings);
    WriteTestFile(settings.string(), text);
    if (c.startInOwnFolder) fs::create_directories(startFolder);
    const std::string prefix = c.startInOwnFolder ? "-C '" + startFolder + "' " : std::string();
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      const int status = Run(program, prefix, "options=quitafterms=300&" + c.options + "audiosink=null");
      const std::string errors = ReadTestFile(Errors());
      EXPECT_EQ(status, c.status) << errors;
      for (const std::string& line : c.expected) EXPECT_TRUE(says(errors, line)) << line << "\n" << errors;
      for (const std::string& text : c.unexpected) {
        EXPECT_EQ(errors.find(text), std::string::npos) << text << "\n" << errors;
      }
    }
    if (c.startInOwnFolder) {
      EXPECT_TRUE(fs::exists(startFolder + "/first.png"));
    }
  }
}

// Every setting the README and the guide name that a short run shows acts alike given in settings.xml and
// on the command line: each is read after both are applied. Numbers are given as values the reader refuses,
// which it says as it reads them.
TEST_F(BrokenFolderTest, NamedSettingsActAlikeFromTheFileAndTheCommandLine) {
  struct TCase {
    const char* key;
    std::string value;
    std::string expected;  // on standard error
  };
  const std::string firstFrame = folders_.PathOf("first.png");
  const TCase cases[] = {
      {"publisher", "Acme", "Debug log: " + DataRoot() + "/Acme/Tinmarquee/logfile.txt\n"},
      {"gamename", "Lamproom", "Debug log: " + DataRoot() + "/Orrowen Games/Lamproom/logfile.txt\n"},
      {"version", "9.9", "Tinmarquee, version 1.0.0.0.\n"},
      {"encryptionkey", "", "Setting encryptionkey= from "},
      {"vsyncwinmode", "abc", "Setting vsyncwinmode=abc is not a number: 1 is used\n"},
      {"alwaysallowwindowed", "abc", "Setting alwaysallowwindowed=abc is not a number: 0 is used\n"},
      {"presentpath", "bogus", "The setting \"presentpath\" is \"bogus\", not auto, surface or renderer"},
      {"maxrasterthreads", "-1", "Setting maxrasterthreads=-1 is out of its range 0 to 2147483647: 0 is used\n"},
      {"softwaretextureculling", "abc", "Setting softwaretextureculling=abc is not a number: 0 is used\n"},
      {"virtualvram", "-5", "Setting virtualvram=-5 is out of its range 0 to 2147483647: 0 is used\n"},
      {"audiosink", "nowhere", "Warning: unknown audiosink \"nowhere\", using \"null\"\n"},
      {"keepogguncompressed", "abc", "Setting keepogguncompressed=abc is not a number: 0 is used\n"},
      {"warnondeadsound", "abc", "Setting warnondeadsound=abc is not a number: 0 is used\n"},
      // Long enough that no slow start meets it before the quit rule.
      {"headlessquitafterms", "600000", "Without a window the game ends after 600000 ms at most\n"},
      {"firstframefile", firstFrame, "First frame saved to " + firstFrame + "\n"},
      {"stringtest", "abc", "Setting stringtest=abc is not a number: 0 is used\n"},
      {"lpsonescript", "abc", "Setting lpsonescript=abc is not a number: 0 is used\n"},
      {"nojit", "abc", "Setting nojit=abc is not a number: 0 is used\n"},
  };
  int serial = 0;
  for (const TCase& c : cases) {
    for (const bool inFile : {true, false}) {
      SCOPED_TRACE(std::string(c.key) + (inFile ? " in settings.xml" : " on the command line"));
      fs::remove_all(DataRoot());
      const fs::path program = MakeProgram("alike" + std::to_string(serial++));
      std::string options = "options=quitafterms=300";
      // No time limit to meet a start that a busy machine makes slow, before the quit rule; the row's own
      // element, or the command line, sets one over this.
      std::string elements = "<headlessquitafterms>0</headlessquitafterms>";
      if (inFile) {
        elements += "<" + std::string(c.key) + ">" + c.value + "</" + c.key + ">";
      } else {
        options += "&" + std::string(c.key) + "=" + c.value;
      }
      const fs::path settings = program / "assets/settings.xml";
      std::string text = ReadTestFile(settings.string());
      text.insert(text.find("</settings>"), elements);
      WriteTestFile(settings.string(), text);
      EXPECT_EQ(Run(program, "", options), 0) << ReadTestFile(Errors());
      const std::string errors = ReadTestFile(Errors());
      EXPECT_NE(errors.find(c.expected), std::string::npos) << c.expected << "\n" << errors;
    }
  }
}

// Without a settings file nothing asks for pacing, yet a run without a window draws no more frames than a
// 60 Hz display would show in the time its main script reports (unpaced, it drew thousands in two seconds).
// A busy machine draws fewer, never more. No time limit meets a slow start before the script's rule.
TEST_F(BrokenFolderTest, WithoutSettingsAHeadlessRunIsPaced) {
  const fs::path program = MakeProgram("program");
  fs::remove(program / "assets/settings.xml");
  ASSERT_EQ(Run(program, "", "options=quitafterms=2000&headlessquitafterms=0&audiosink=null"), 0)
      << ReadTestFile(Errors());
  const std::string errors = ReadTestFile(Errors());
  const std::string mark = "QuitGame: quitafterms reached after ";
  const size_t at = errors.find(mark);
  ASSERT_NE(at, std::string::npos) << errors;
  int frames = -1;
  int elapsedMs = -1;
  ASSERT_EQ(std::sscanf(errors.c_str() + at + mark.size(), "%d frames in %d ms", &frames, &elapsedMs), 2) << errors;
  EXPECT_GE(elapsedMs, 2000) << errors;
  EXPECT_GE(frames, 1) << errors;
  // 60 frames a second, with five to spare.
  EXPECT_LE(frames, elapsedMs * 60 / 1000 + 5) << errors;
}

// Two copies of the game started from two folders are one game (they share its data folder): the second
// says the first is running and leaves, and the first runs on until it is asked to end, once it shows its
// first room: a request that met its start, on a machine slow enough, could end it cut short.
TEST_F(BrokenFolderTest, ASecondCopyFromAnotherFolderLeaves) {
  const fs::path first = MakeProgram("first");
  const fs::path second = MakeProgram("second");
  const std::string log = GameData() + "/logfile.txt";
  // The first runs until it is asked to end, however long the second takes to start on a busy machine.
  TGameProcess running((first / "game").string(), {"options=quitafterms=0&headlessquitafterms=0&audiosink=null"},
                       folders_.PathOf("first.txt"), folders_.Path());
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(WaitForText(log, "Running without a window", 60000)) << ReadTestFile(folders_.PathOf("first.txt"));
  TGameProcess other((second / "game").string(), {"options=audiosink=null"}, folders_.PathOf("second.txt"),
                     folders_.Path());
  // Guards only: each ends seconds after what it waits for.
  EXPECT_EQ(other.WaitForExit(60000), 0);
  EXPECT_NE(ReadTestFile(folders_.PathOf("second.txt")).find("Tinmarquee is already running\n"), std::string::npos)
      << ReadTestFile(folders_.PathOf("second.txt"));
  ASSERT_TRUE(WaitForText(log, "Room shown: workshop", 120000)) << ReadTestFile(folders_.PathOf("first.txt"));
  running.Signal(SIGTERM);
  EXPECT_EQ(running.WaitForExit(60000), 0) << ReadTestFile(folders_.PathOf("first.txt"));
  EXPECT_NE(ReadTestFile(log).find("Asked to end: closing the window"), std::string::npos) << ReadTestFile(log);
  // The log is the first copy's alone.
  EXPECT_EQ(ReadTestFile(log).find("Another copy of the program is running"), std::string::npos);
}

// A value of two words, as the shell hands over `options=gamename=With Space`, is taken whole: the game
// runs as "With Space", in that data folder.
TEST_F(BrokenFolderTest, AGameNameOfTwoWordsOnTheCommandLineIsTakenWhole) {
  const fs::path program = MakeProgram("program");
  TGameProcess game((program / "game").string(),
                    {"options=quitafterms=300&audiosink=null&gamename=With", "Space", "--multiple"},
                    folders_.PathOf("errors.txt"), folders_.PathOf("runtime"));
  ASSERT_EQ(game.WaitForExit(60000), 0) << ReadTestFile(Errors());
  const std::string errors = ReadTestFile(Errors());
  EXPECT_NE(errors.find("Debug log: " + DataRoot() + "/Orrowen Games/With Space/logfile.txt\n"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("With Space, version 1.0.0.0.\n"), std::string::npos) << errors;
}

// Two copies of one data folder are one game however each looks for the lock: the first without
// XDG_RUNTIME_DIR and the second with it, the first with a runtime folder that cannot hold a file (it lies
// below a plain file, which stops root too, as a read-only one stops anyone else) and the second with a
// good one, and the data folder reached through a symbolic link and by its real path with one runtime
// folder. The second says the first is running and leaves; the first runs on, its log alone and saying
// nothing of a lock it could not take.
TEST_F(BrokenFolderTest, ASecondCopyOfOneDataFolderLeavesWhereverItLooksForTheLock) {
  const std::string runtime = folders_.PathOf("runtime");
  fs::create_directories(runtime);
  WriteTestFile(folders_.PathOf("file"), "x");
  const std::string unusableRuntime = folders_.PathOf("file/runtime");
  const std::string linkedRoot = folders_.PathOf("linked-data");
  fs::create_directories(DataRoot());
  fs::create_directory_symlink(DataRoot(), linkedRoot);
  struct TStart {
    std::string runtime;   // XDG_RUNTIME_DIR, "" for none
    std::string dataRoot;  // XDG_DATA_HOME
  };
  const struct {
    const char* name;
    TStart first;
    TStart second;
  } cases[] = {
      {"first without XDG_RUNTIME_DIR, second with it", {"", DataRoot()}, {runtime, DataRoot()}},
      {"first with XDG_RUNTIME_DIR, second without", {runtime, DataRoot()}, {"", DataRoot()}},
      {"first with a runtime folder that cannot hold the lock, second with a good one",
       {unusableRuntime, DataRoot()}, {runtime, DataRoot()}},
      {"first through a link to the data root, second by its real path", {runtime, linkedRoot},
       {runtime, DataRoot()}},
  };
  const fs::path first = MakeProgram("first");
  const fs::path second = MakeProgram("second");
  const std::string log = GameData() + "/logfile.txt";
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string firstErrors = folders_.PathOf("first" + std::to_string(serial) + ".txt");
    const std::string secondErrors = folders_.PathOf("second" + std::to_string(serial++) + ".txt");
    fs::remove(log);
    setenv("XDG_DATA_HOME", c.first.dataRoot.c_str(), 1);
    TGameProcess running((first / "game").string(), {"options=headlessquitafterms=0&quitafterms=0&audiosink=null"},
                         firstErrors, c.first.runtime);
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(WaitForText(log, "Running without a window", 60000)) << ReadTestFile(firstErrors);
    setenv("XDG_DATA_HOME", c.second.dataRoot.c_str(), 1);
    TGameProcess other((second / "game").string(), {"options=audiosink=null"}, secondErrors, c.second.runtime);
    EXPECT_EQ(other.WaitForExit(30000), 0) << ReadTestFile(secondErrors);
    EXPECT_NE(ReadTestFile(secondErrors).find("Tinmarquee is already running\n"), std::string::npos)
        << ReadTestFile(secondErrors);
    // Asked to end once its start is over, so that it ends in order however slow that start was.
    ASSERT_TRUE(WaitForText(log, "Room shown: workshop", 120000)) << ReadTestFile(firstErrors);
    running.Signal(SIGTERM);
    EXPECT_EQ(running.WaitForExit(30000), 0) << ReadTestFile(firstErrors);
    EXPECT_EQ(ReadTestFile(log).find("Another copy of the program is running"), std::string::npos);
    EXPECT_EQ(ReadTestFile(firstErrors).find("Single-instance lock"), std::string::npos) << ReadTestFile(firstErrors);
    // The lock went with the copy that held it.
    EXPECT_FALSE(fs::exists(GameData() + "/instance.lock"));
  }
  setenv("XDG_DATA_HOME", DataRoot().c_str(), 1);
}

}  // namespace
}  // namespace TS50
