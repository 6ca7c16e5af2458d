/*
 * Checks what the platform offers besides events and frames: its identity and time, the
 * single-instance lock, data folders, opening addresses, clipboard, settings, system specs,
 * cursor, device test and shortcut keys. Tests about start-up build their own platform with
 * MakePlatform, often after changing environment variables or settings, while the others use the
 * fixture's. Settings, the file system set-up, the environment and the program launcher belong to
 * the whole process, so a test that changes them has to put them back for the next one.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/render/render_host.h"
#include "core/render/texture_data.h"
#include "platform/platform.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "sys/video/software/software_device.h"
#include "tests/platform/platform_test_fixture.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using PlatformServicesTest = PlatformFixture;

// The caller owns the platform, and its end releases the lock and the global instance. With
// allowMultiple false, a copy that finds the lock held does not return from here: it ends the
// process with code 0.
std::unique_ptr<TWinPlatform> MakePlatform(const std::string& commandLine, bool allowMultiple = true) {
  return TWinPlatform::Create(ParseCommandLine(commandLine.c_str()), allowMultiple,
                              std::make_unique<winfw::HeadlessBackend>());
}

// The names of the plain files of a folder, in name order.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Given the error code, the iterator does not throw on a folder that cannot be opened but is at
  // its end at once. A folder that does not exist therefore reads as empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so without sorting a comparison of several names could
  // fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the children of the "specs" element, in order, and the text of one of them.
std::vector<std::string> ChildNames(const TString& xml, const char* textOf = nullptr, std::string* text = nullptr) {
  TiXmlDocument document;
  document.Parse(xml.CStr());
  std::vector<std::string> names;
  const TiXmlElement* root = document.RootElement();
  // An empty list stands for a wrong or absent root, so the caller's comparison fails instead of a
  // null pointer being followed.
  if (root == nullptr || std::string(root->Value()) != "specs") return names;
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    names.push_back(child->Value());
    // If the name occurs more than once, the last one with text wins. An element without text
    // leaves *text as it was, and text must not be null when textOf is given.
    if (textOf != nullptr && names.back() == textOf && child->GetText() != nullptr) *text = child->GetText();
  }
  return names;
}

// The clock starts at 5000 but the platform counts from its own creation, so after an advance of
// 250 both timers say 250, not 5250. Destroying the platform has to clear the global instance and
// the render host's device as well.
TEST(PlatformConstruction, NamesTimeAndVersion) {
  TManualClockScope clock(5000);
  SetSetting("gamename", "Puzzle Quest");
  auto platform = MakePlatform("game");
  EXPECT_EQ(platform->GetGameName(), "Puzzle Quest");
  EXPECT_EQ(platform->GetInternalName(), "TessalineGame");
  EXPECT_EQ(platform->GetVersion(), "1.0.0.0");
  EXPECT_EQ(TWinPlatform::GetInstance(), platform.get());
  clock.Advance(250);
  EXPECT_EQ(platform->GetTime(), 250);
  EXPECT_EQ(TRenderHost::Get().GetTimer(), 250);
  platform.reset();
  EXPECT_EQ(TWinPlatform::GetInstance(), nullptr);
  EXPECT_EQ(TRenderHost::Get().GetDevice(), nullptr);
  ResetSettings();
  ResetFileSystem();
}

// XDG_RUNTIME_DIR set to a folder (unset for "") while the object lives.
class TRuntimeFolderScope {
 public:
  explicit TRuntimeFolderScope(const std::string& folder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    if (saved != nullptr) saved_ = saved;
    hadOne_ = saved != nullptr;
    Set(folder);
  }
  // An empty string makes Set remove the variable, which restores the state of a process that had
  // none.
  ~TRuntimeFolderScope() { Set(hadOne_ ? saved_ : std::string()); }
  // A copy would restore the variable a second time, at the end of its own life.
  TRuntimeFolderScope(const TRuntimeFolderScope&) = delete;
  TRuntimeFolderScope& operator=(const TRuntimeFolderScope&) = delete;

  // Static, so that a test can switch folders several times while its one scope object still holds
  // the value to restore.
  static void Set(const std::string& folder) {
    if (folder.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
  }

 private:
  std::string saved_;
  bool hadOne_ = false;
};

// The tests count on this following XDG_DATA_HOME as it stands at the call, so it has to be called
// after the variable is set.
std::string DefaultDataFolder() { return GetAppDataFolderPath(false, "Tessaline Application").CStr(); }

// The lock file lives in the game's data folder whether or not there is a runtime folder, and is gone once
// the copy holding it has ended (no file is left behind for every data folder ever locked).
TEST(PlatformConstruction, SecondCopyWithoutMultipleExits) {
  TTempDataFolders folders;
  const std::string runtime = folders.PathOf("runtime");
  std::filesystem::create_directories(runtime);
  const std::string dataFolder = DefaultDataFolder();
  TRuntimeFolderScope runtimeScope(runtime);
  for (const bool withRuntimeFolder : {true, false}) {
    SCOPED_TRACE(withRuntimeFolder ? "with a runtime folder" : "without a runtime folder");
    TRuntimeFolderScope::Set(withRuntimeFolder ? runtime : std::string());
    {
      auto first = MakePlatform("game", false);
      EXPECT_EQ(FileNames(dataFolder), std::vector<std::string>{"instance.lock"});
      EXPECT_EQ(FileNames(runtime), std::vector<std::string>{});
      // The statement runs in a child process, so its exit leaves this test and the first copy's
      // lock alone.
      EXPECT_EXIT(MakePlatform("game", false), ::testing::ExitedWithCode(0), "");
      // "--multiple" takes no lock, so it runs beside the first.
      EXPECT_NE(first.get(), nullptr);
    }
    // The first copy ended with the block above, and its lock file has to be gone with it.
    EXPECT_EQ(FileNames(dataFolder), std::vector<std::string>{});
    {
      // Once the first copy is gone, the lock is free again.
      auto again = MakePlatform("game", false);
      EXPECT_EQ(TWinPlatform::GetInstance(), again.get());
    }
  }
  ResetFileSystem();
}

// Copies of one data folder find one lock however each is started: without XDG_RUNTIME_DIR and with it, with
// a runtime folder that cannot hold a file and with a good one, and with the data folder reached through a
// symbolic link and by its real path.
TEST(PlatformConstruction, CopiesOfOneDataFolderShareItsLockWhereverTheyLookForIt) {
  TTempDataFolders folders;
  const std::string runtime = folders.PathOf("runtime");
  std::filesystem::create_directories(runtime);
  ASSERT_TRUE(WriteTestFile(folders.PathOf("file"), "x"));
  // The path leads through a plain file, so no folder can be made there, whatever rights the user
  // has.
  const std::string unusableRuntime = folders.PathOf("file/runtime");
  const std::string dataRoot = folders.PathOf("data");
  const std::string linkedRoot = folders.PathOf("linked-data");
  std::filesystem::create_directory_symlink(dataRoot, linkedRoot);
  struct TStart {
    std::string runtime;   // "" for none
    std::string dataRoot;  // XDG_DATA_HOME
  };
  const struct {
    const char* name;
    TStart first;
    TStart second;
  } cases[] = {
      {"first without a runtime folder, second with one", {"", dataRoot}, {runtime, dataRoot}},
      {"first with a runtime folder, second without", {runtime, dataRoot}, {"", dataRoot}},
      {"first with a runtime folder that cannot hold it, second with a good one", {unusableRuntime, dataRoot},
       {runtime, dataRoot}},
      {"first with a good runtime folder, second with one that cannot hold it", {runtime, dataRoot},
       {unusableRuntime, dataRoot}},
      {"first through a link to the data root, second by its real path", {runtime, linkedRoot}, {runtime, dataRoot}},
      {"first by the real path, second through a link", {runtime, dataRoot}, {runtime, linkedRoot}},
  };
  // Its main use is to restore the variable at the end; each row sets its own value before either
  // copy starts.
  TRuntimeFolderScope runtimeScope(runtime);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    TRuntimeFolderScope::Set(c.first.runtime);
    setenv("XDG_DATA_HOME", c.first.dataRoot.c_str(), 1);
    auto first = MakePlatform("game", false);
    TRuntimeFolderScope::Set(c.second.runtime);
    setenv("XDG_DATA_HOME", c.second.dataRoot.c_str(), 1);
    // The text is matched against what the child process writes to standard error, so a copy that
    // leaves without saying why also fails.
    EXPECT_EXIT(MakePlatform("game", false), ::testing::ExitedWithCode(0), "Tessaline Application is already running");
    // The second copy logs in the child process, so this capture shows the first copy alone: it
    // must not report trouble with the lock, even when the runtime folder is unusable.
    EXPECT_FALSE(log.Mentions("Single-instance lock")) << log.Contents();
    // Ended by hand, since the lock file goes with the platform and the folder is checked next.
    first.reset();
    EXPECT_EQ(FileNames(DefaultDataFolder()), std::vector<std::string>{});
  }
  setenv("XDG_DATA_HOME", dataRoot.c_str(), 1);
  ResetFileSystem();
}

// A data folder that cannot hold the lock file (it cannot be made: it would lie below a plain file, which
// stops root as well as anyone; a read-only one alike) keeps it in the runtime folder, under a name taken
// from the data folder, so that a second copy still leaves. Where neither can hold it, the copy runs and
// says so once, naming both places.
TEST(PlatformConstruction, ALockTheDataFolderCannotHoldIsKeptInTheRuntimeFolder) {
  TTempDataFolders folders;
  ASSERT_TRUE(WriteTestFile(folders.PathOf("file"), "x"));
  const std::string runtime = folders.PathOf("runtime");
  std::filesystem::create_directories(runtime);
  TRuntimeFolderScope runtimeScope(runtime);
  setenv("XDG_DATA_HOME", folders.PathOf("file/data").c_str(), 1);
  // Kept now because XDG_DATA_HOME changes below, while the log line at the end is compared with
  // this path.
  const std::string unmadeDataFolder = DefaultDataFolder();
  {
    TLogCapture log;
    auto first = MakePlatform("game", false);
    // Just the count is checked, as the file's name is derived from the data folder and is not
    // spelled out here.
    EXPECT_EQ(FileNames(runtime).size(), 1u);
    EXPECT_EXIT(MakePlatform("game", false), ::testing::ExitedWithCode(0), "Tessaline Application is already running");
    // The fallback is the rule, not a failure.
    EXPECT_FALSE(log.Mentions("Single-instance lock")) << log.Contents();
  }
  EXPECT_EQ(FileNames(runtime), std::vector<std::string>{});

  // A data folder that is there, where the lock file cannot be made (a folder holds its name).
  setenv("XDG_DATA_HOME", folders.PathOf("data").c_str(), 1);
  // Makes the second way of failing: the data folder exists, but a folder already has the lock
  // file's name.
  std::filesystem::create_directories(DefaultDataFolder() + "/instance.lock");
  {
    auto first = MakePlatform("game", false);
    EXPECT_EQ(FileNames(runtime).size(), 1u);
    EXPECT_EXIT(MakePlatform("game", false), ::testing::ExitedWithCode(0), "Tessaline Application is already running");
  }
  EXPECT_EQ(FileNames(runtime), std::vector<std::string>{});

  setenv("XDG_DATA_HOME", folders.PathOf("file/data").c_str(), 1);
  const std::string unusableRuntime = folders.PathOf("file/runtime");
  for (const std::string& runtimeFolder : {unusableRuntime, std::string()}) {
    SCOPED_TRACE(runtimeFolder.empty() ? "without a runtime folder" : "with a runtime folder that cannot hold it");
    TRuntimeFolderScope::Set(runtimeFolder);
    TLogCapture log;
    auto alone = MakePlatform("game", false);
    EXPECT_EQ(TWinPlatform::GetInstance(), alone.get());
    // Held in a local vector because the line picked below is a reference into it.
    const std::vector<std::string> lines = log.Texts();
    const auto isLockLine = [](const std::string& line) {
      return line.find("Single-instance lock") != std::string::npos;
    };
    // An assertion that stops the test, as the next line dereferences the search result and needs
    // at least one match.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(), isLockLine), 1) << log.Contents();
    const std::string& told = *std::find_if(lines.begin(), lines.end(), isLockLine);
    EXPECT_NE(told.find("could not be taken in " + unmadeDataFolder + "/instance.lock (Not a directory)"),
              std::string::npos)
        << told;
    if (runtimeFolder.empty()) {
      EXPECT_NE(told.find(", and XDG_RUNTIME_DIR names no folder"), std::string::npos) << told;
    } else {
      // Matches up to the slash, since the file name after it is the derived one.
      EXPECT_NE(told.find(" nor in " + unusableRuntime + "/"), std::string::npos) << told;
    }
    EXPECT_NE(told.find("another copy of the game can run beside this one"), std::string::npos) << told;
  }
  ResetFileSystem();
}

// The user folder is built from the publisher and then the game name, exists after
// SetupDirectories, and is stored in the settings without a closing slash.
TEST(PlatformFolders, DataFoldersComeFromTheUserSettings) {
  TTempDataFolders folders;
  SetSetting("publisher", "Pub");
  auto platform = MakePlatform("game");
  platform->SetupDirectories("My Game");
  const std::string user = GetSetting("userdata", "").CStr();
  EXPECT_EQ(user, std::string(platform->GetUserFolder().CStr()));
  EXPECT_NE(user.find("/Pub/My Game"), std::string::npos) << user;
  EXPECT_NE(user.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(user));
  EXPECT_EQ(GetSetting("commondata", ""), platform->GetCommonFolder());
  EXPECT_NE(platform->GetCommonFolder(), platform->GetUserFolder());
  EXPECT_EQ(GetSetting("workingdir", ""), "assets/");
  platform.reset();
  ResetSettings();
  ResetFileSystem();
}

TEST(PlatformFolders, AHostedGameKeepsTheProgramFolder) {
  TTempDataFolders folders;
  SetSetting("programdir", "/opt/game/");
  auto platform = MakePlatform("game --axtest");
  // Set before SetupDirectories, which then takes the program folder in place of the user's data
  // folders. The slash closing the program folder is dropped for the user folder and kept for the
  // desktop folder.
  platform->SetHosted(true, true);
  platform->SetupDirectories("My Game");
  EXPECT_EQ(platform->GetUserFolder(), "/opt/game");
  EXPECT_EQ(platform->GetDesktopFolder(), "/opt/game/");
  EXPECT_EQ(GetSetting("workingdir", ""), "/opt/game/assets/");
  platform.reset();
  ResetSettings();
  ResetFileSystem();
}

TEST(PlatformFolders, AQuotedWorkingFolderMayHoldSpaces) {
  TTempDataFolders folders;
  TLogCapture log;
  const std::string target = folders.PathOf("My Folder");
  std::filesystem::create_directories(target);
  // SetupDirectories moves the whole process to another folder. This object brings it back, so
  // later tests do not run inside a temporary folder.
  TScopedWorkingDirectory keep(folders.Path());
  // The closing quote ends the value, so the path keeps its space and the option after it is not
  // taken in.
  auto platform = MakePlatform("game -wd=\"" + target + "\" -foo");
  platform->SetupDirectories("Game");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(target));
  EXPECT_TRUE(log.Mentions("Switching current directory to: " + target));
  platform.reset();
  ResetSettings();
  ResetFileSystem();
}

TEST_F(PlatformServicesTest, OnlyWebAndMailAddressesOpen) {
  std::vector<std::pair<std::string, std::string>> launched;
  // Stands in for starting a program, so that no browser opens and the test can see both the
  // program and its argument.
  SetProgramLauncher([&](const std::string& program, const std::string& argument) {
    launched.emplace_back(program, argument);
    return true;
  });
  struct Case {
    const char* url;
    bool opens;
  };
  // The scheme is compared without regard to case. A line break inside the address or a space
  // before it is enough to refuse it, even with an accepted scheme.
  const Case cases[] = {
      {"http://example.com/", true},     {"HTTPS://example.com/a?b=c", true}, {"mailto:someone@example.com", true},
      {"javascript:alert(1)", false},    {"file:///etc/passwd", false},       {"ftp://example.com", false},
      {"http://a\nrm -rf /", false},     {" http://example.com", false},      {"", false},
  };
  for (const Case& c : cases) {
    launched.clear();
    EXPECT_EQ(platform_->LaunchURL(c.url), c.opens) << c.url;
    if (c.opens) {
      ASSERT_EQ(launched.size(), 1u) << c.url;
      EXPECT_EQ(launched[0].first, "xdg-open");
      EXPECT_EQ(launched[0].second, c.url);
    } else {
      EXPECT_TRUE(launched.empty()) << c.url;
    }
  }
  // An accepted address still reports false when the program cannot be started.
  SetProgramLauncher([](const std::string&, const std::string&) { return false; });
  EXPECT_FALSE(platform_->LaunchURL("http://example.com/"));
  SetProgramLauncher(nullptr);
}

// The browser starts with every signal open and SIGPIPE as the system sets it, although the thread that
// starts it blocks the termination signals (as the game's main thread does while its watchdog takes them)
// and the game ignores SIGPIPE: the desktop's opener found on the PATH is a script (of a shell that keeps
// the mask and the ignored signals it is given) that writes the signals blocked and ignored in it.
TEST_F(PlatformServicesTest, TheBrowserStartsWithEverySignalOpen) {
  TTempDataFolders folders;
  const std::string opener = folders.PathOf("xdg-open");
  const std::string mask = folders.PathOf("mask.txt");
  // Read with the shell's own builtins: while a command it started runs, the shell blocks signals of its
  // own (SIGINT, SIGTERM, SIGCHLD), which a command reading the shell's status would see.
  ASSERT_TRUE(WriteTestFile(opener, "#!/bin/bash\nwhile IFS= read -r line; do case \"$line\" in SigBlk:*|SigIgn:*) "
                                    "printf '%s\\n' \"$line\";; esac; done < /proc/$$/status > '" +
                                        mask + ".part'\nmv '" + mask + ".part' '" + mask + "'\n"));
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The test's folder goes first so that its opener is the one found; the old PATH stays behind it
  // because the script needs mv.
  setenv("PATH", (folders.Path() + ":" + path).c_str(), 1);
  BlockTerminationSignalsHere(true);
  const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
  const bool launched = platform_->LaunchURL("http://example.com/");
  // Mask, signal handling and PATH are put back before the assertion, which would leave the test
  // early on failure and pass the changed state on to later tests.
  std::signal(SIGPIPE, previousPipe);
  BlockTerminationSignalsHere(false);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(launched);
  // The launch does not wait for the script, so the file is awaited for up to 6000 * 10 ms = 60 s.
  // The script renames it into place when complete, so a file that exists is also fully written.
  for (int look = 0; look < 6000 && !std::filesystem::exists(mask); ++look) usleep(10000);
  const std::string lines = ReadTestFile(mask);
  // Skips the field's name, the colon and the tab, then reads a hexadecimal mask. A field that is
  // not found gives all ones, so the checks below fail instead of passing on no data.
  const auto bits = [&](const std::string& field) {
    const size_t at = lines.find(field + ":\t");
    return at == std::string::npos ? ~0ull : std::stoull(lines.substr(at + field.size() + 2), nullptr, 16);
  };
  const unsigned long long blocked = bits("SigBlk");
  const unsigned long long ignored = bits("SigIgn");
  // Signal n is bit n - 1 of the mask: SIGTERM is 15, so it is bit 14, or 0x4000.
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) EXPECT_EQ(blocked >> (signal - 1) & 1, 0u) << lines << signal;
  EXPECT_EQ(ignored >> (SIGPIPE - 1) & 1, 0u) << lines;
}

class HostedPlatformTest : public PlatformFixture {
 protected:
  // The host option stands between two others, so its value has to end at the space.
  HostedPlatformTest() : PlatformFixture("game --axtest -host=my-browser --other") {}
};

TEST_F(HostedPlatformTest, AHostedGameOpensAddressesInTheHostBrowser) {
  std::string program;
  SetProgramLauncher([&](const std::string& name, const std::string&) {
    program = name;
    return true;
  });
  EXPECT_TRUE(platform_->LaunchURL("http://example.com/"));
  // The option alone changes nothing; the host's browser is used once SetHosted has been called.
  EXPECT_EQ(program, "xdg-open");  // not hosted yet
  platform_->SetHosted(true, true);
  EXPECT_TRUE(platform_->LaunchURL("http://example.com/"));
  EXPECT_EQ(program, "my-browser");
  float scale = 0.0f;
  EXPECT_TRUE(platform_->GetViewportScale(&scale));
  // The launcher writes to the local variable program by reference, so it must not stay installed
  // after the test.
  SetProgramLauncher(nullptr);
}

TEST_F(PlatformServicesTest, ClipboardKeepsUtf8Text) {
  EXPECT_EQ(platform_->GetClipboardText(), "");
  // C3 BC and C3 9F are the two-byte UTF-8 forms of two German letters. The literal is split
  // before the last letter because e is a hexadecimal digit and would be read as part of the
  // escape.
  EXPECT_TRUE(platform_->SetClipboardText("Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_EQ(platform_->GetClipboardText(), "Gr\xC3\xBC\xC3\x9F" "e");
  backend_->SetClipboardUnavailable(true);
  EXPECT_FALSE(platform_->SetClipboardText("x"));
  // While the clipboard is unavailable, reading gives an empty text and not the one set before.
  EXPECT_EQ(platform_->GetClipboardText(), "");
}

TEST_F(PlatformServicesTest, SettingHookChangesScaleAndMemoryCap) {
  platform_->OnSettingChanged("viewportscale", "1.5");
  float scale = 0.0f;
  // The result tells whether the game is hosted; the scale is written in either case.
  EXPECT_FALSE(platform_->GetViewportScale(&scale));  // not hosted
  EXPECT_FLOAT_EQ(scale, 1.5f);
  platform_->OnSettingChanged("memorymax", "1234");
  EXPECT_EQ(GetDebugLogMemoryCap(), 1234);
  platform_->OnSettingChanged("ViewportScale", "3");  // keys are exact
  platform_->GetViewportScale(&scale);
  EXPECT_FLOAT_EQ(scale, 1.5f);
  ResetDebugLog();
  RequestShutdown();
  EXPECT_EQ(GetSetting("shutdown", ""), "1");
}

TEST_F(PlatformServicesTest, SpecsDescribeTheDeviceCapabilities) {
  // Works as a command: the value does not matter, and the answer is left in the "specs" setting.
  platform_->OnSettingChanged("getspecs", "ignored");
  std::string maxTextureSize;
  const std::vector<std::string> names = ChildNames(GetSetting("specs", ""), "MaxTextureSize", &maxTextureSize);
  // Both the order and the count of 11 matter, as the next test finds the collected entries from
  // index 11 on.
  EXPECT_EQ(names, (std::vector<std::string>{"MaxTextureSize", "PixelShaderMask", "VertexShaderMask",
                                             "MaxSimultaneousTextures", "MaxPrimitiveCount", "StretchRectFilterCaps",
                                             "TextureAddressCaps", "PrimitiveMiscCaps", "RasterCaps", "DevCaps",
                                             "FVFCaps"}));
  EXPECT_EQ(maxTextureSize, "4096x4096");
}

TEST_F(PlatformServicesTest, CollectedDescriptionJoinsTheSpecs) {
  TTempFolder user;
  // Makes the temporary folder the user folder, where the description is written and then read
  // back.
  SetVirtualFolderRoots(user.Path().c_str(), "", "");
  platform_->OnSettingChanged("collectspecs", user.Path().c_str());
  ASSERT_TRUE(std::filesystem::exists(user.PathOf("dxdiag.xml")));
  const TString specs = CollectSystemSpecs();
  std::string cardName;
  const std::vector<std::string> names = ChildNames(specs, "CardName", &cardName);
  // Guards the index below: entries 0 to 10 are the device specs and the collected ones follow.
  ASSERT_GT(names.size(), 11u);
  EXPECT_EQ(names[11], "MachineName");
  EXPECT_EQ(cardName, "Software Rasteriser");
  EXPECT_NE(std::find(names.begin(), names.end(), "Memory"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "CurrentMode"), names.end());

  // A description that does not parse adds nothing.
  ASSERT_TRUE(WriteTestFile(user.PathOf("dxdiag.xml"), "<DxDiag><SystemInformation><MachineName>"));
  EXPECT_EQ(ChildNames(CollectSystemSpecs()).size(), 11u);
  // Nesting deeper than the parser's recursion can take is refused before parsing.
  std::string deep = "<DxDiag>";
  // The elements are left open, which makes 200000 levels. The result has to be the 11 device
  // specs, with no crash from a full stack.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  ASSERT_TRUE(WriteTestFile(user.PathOf("dxdiag.xml"), deep));
  EXPECT_EQ(ChildNames(CollectSystemSpecs()).size(), 11u);
  // An element without text reads "none"; the processor is copied twice.
  ASSERT_TRUE(WriteTestFile(user.PathOf("dxdiag.xml"),
                            "<DxDiag><SystemInformation><Processor>Z80</Processor><Memory/></SystemInformation>"
                            "</DxDiag>"));
  std::string memory;
  const std::vector<std::string> copied = ChildNames(CollectSystemSpecs(), "Memory", &memory);
  // Leaves out the 11 device specs, so what remains is the collected part, with the processor
  // before and after the memory.
  EXPECT_EQ(std::vector<std::string>(copied.begin() + 11, copied.end()),
            (std::vector<std::string>{"Processor", "Memory", "Processor"}));
  EXPECT_EQ(memory, "none");
}

TEST_F(PlatformServicesTest, RenderHostAnswersForThePlatform) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, true, true, 0));
  TRenderHost& host = TRenderHost::Get();
  EXPECT_EQ(host.GetDevice(), Framework().GetD3D9Device());
  EXPECT_EQ(host.GetDirect3D(), Framework().GetD3D9Object());
  EXPECT_EQ(host.GetLetterboxOffset(), TPoint(170, 0));
  // The full-screen window is wider than the 1024 pixels of the game: (1365 - 1024) / 2 is 170
  // when rounded down, which is the letterbox offset above.
  EXPECT_EQ(host.GetWindowSize(), TPoint(1365, 768));
  EXPECT_EQ(host.GetAdapterDescription(), "Software Rasteriser");
  const TDisplayModeInfo mode = host.GetDisplayMode();
  // The display mode gives the game's own width, without the letterbox borders.
  EXPECT_EQ(mode.width, 1024);
  EXPECT_TRUE(mode.fullScreen);
  EXPECT_TRUE(mode.letterbox);
  host.OnOutOfVideoMemory();
  EXPECT_EQ(shell_.outOfVideoMemory, 1);
  EXPECT_EQ(host.GetRootWindowRect().Width(), 1024);
  EXPECT_EQ(platform_->CreateTextureData(), nullptr);  // no texture back end installed
}

TEST_F(PlatformServicesTest, CursorFollowsTheRequestedVisibilityAndImage) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  auto* device = dynamic_cast<video::SoftwareDevice*>(Framework().GetD3D9Device());
  // A null image stands for the system arrow, as the last check shows.
  platform_->SetCursor(nullptr, 0, 0);
  EXPECT_TRUE(device->GetCursorState().visible);
  platform_->ShowCursor(false);
  EXPECT_FALSE(device->GetCursorState().visible);
  // The device's cursor state changes at once, but what the back end was given is checked after a
  // frame has been rendered.
  Framework().Render3DEnvironment();
  EXPECT_FALSE(backend_->GetLastCursor().visible);
  platform_->ShowCursor(true);
  Framework().Render3DEnvironment();
  EXPECT_TRUE(backend_->GetLastCursor().visible);
  EXPECT_TRUE(backend_->GetLastCursor().systemArrow);
}

TEST_F(PlatformServicesTest, DeviceTestRefusesWhatTheRendererCannotUse) {
  ASSERT_EQ(Framework().CreateWindow("test"), video::S_OK);
  // The least that is accepted without any setting. The other capabilities are copies of it with
  // one part changed, so a refusal points to that part.
  const video::D3DCAPS9 good = [] {
    video::D3DCAPS9 caps{};
    caps.DeviceType = video::D3DDEVTYPE_HAL;
    caps.AlphaCmpCaps = video::D3DPCMPCAPS_GREATEREQUAL;
    caps.Caps2 = video::D3DCAPS2_DYNAMICTEXTURES;
    return caps;
  }();
  struct Case {
    const char* name;
    video::D3DCAPS9 caps;
    video::D3DFORMAT backBuffer;
    const char* setting;
    bool accepted;
    const char* logged;
  };
  video::D3DCAPS9 noAlphaTest = good;
  // GREATER and GREATEREQUAL are separate capability bits, so a device with another alpha
  // comparison is still refused.
  noAlphaTest.AlphaCmpCaps = video::D3DPCMPCAPS_GREATER;
  video::D3DCAPS9 noDynamic = good;
  noDynamic.Caps2 = 0;
  video::D3DCAPS9 shaders = good;
  // Encoded as 0xFFFF0200, the value the log line shows. It is above 1.4, so with "needshaders" on
  // the refusal comes from the vertex shader, whose 1.0 is below 1.1.
  shaders.PixelShaderVersion = video::D3DPS_VERSION(2, 0);
  shaders.VertexShaderVersion = video::D3DVS_VERSION(1, 0);
  const Case cases[] = {
      {"usable", good, video::D3DFMT_X8R8G8B8, nullptr, true, nullptr},
      {"alpha back buffer", good, video::D3DFMT_A8R8G8B8, nullptr, false, nullptr},
      {"no alpha test", noAlphaTest, video::D3DFMT_X8R8G8B8, nullptr, false,
       "Device failed: No support for alpha test D3DCMP_GREATEREQUAL"},
      {"alpha test not needed", noAlphaTest, video::D3DFMT_X8R8G8B8, "disablealphatest", true, nullptr},
      {"no dynamic textures", noDynamic, video::D3DFMT_X8R8G8B8, nullptr, false,
       "Device failed: No support for dynamic textures."},
      {"new pixel shader logged", shaders, video::D3DFMT_X8R8G8B8, nullptr, true, "Pixel Shader Version: ffff0200"},
      {"old vertex shader", shaders, video::D3DFMT_X8R8G8B8, "needshaders", false,
       "Device failed: No support for vertex shader 1.1."},
      {"no pixel shader", good, video::D3DFMT_X8R8G8B8, "needshaders", false,
       "Device failed: No support for pixel shader 1.4."},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so that a line logged by an earlier row cannot satisfy this one.
    TLogCapture log;
    if (c.setting != nullptr) SetSetting(c.setting, "1");
    EXPECT_EQ(IsDeviceAcceptable(c.caps, video::D3DFMT_X8R8G8B8, c.backBuffer, true, platform_.get()), c.accepted)
        << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << c.name;
    }
    // Turns the setting off again, since the next row shares the settings and may expect
    // acceptance.
    if (c.setting != nullptr) SetSetting(c.setting, "0");
  }
}

// Four answers are checked: with the setting off, shortcut keys are allowed in full screen and in
// a window; with it on, they remain in a window alone.
TEST(PlatformFramework, ShortcutKeysFollowTheSetting) {
  for (const bool off : {false, true}) {
    SetSetting("nooshotkey", off ? "1" : "0");
    auto platform = MakePlatform("game");
    platform->ConnectFramework();
    // Allowed everywhere unless switched off; then the framework's own choice (windowed only) stands.
    EXPECT_EQ(platform->GetFramework().AllowsShortcutKeys(true), !off);
    EXPECT_TRUE(platform->GetFramework().AllowsShortcutKeys(false));
  }
  ResetSettings();
  ResetFileSystem();
}

}  // namespace
}  // namespace TS50
