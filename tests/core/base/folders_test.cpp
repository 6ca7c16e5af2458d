#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/settings.h"
#include "sys/os/data_folders.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

// Points every data-folder root at a fresh temporary tree for one test and
// restores the environment and the settings afterwards.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sdk_folders_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", kCommonDataHomeVariable, kDesktopDirVariable}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    ResetSettings();
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    ResetSettings();
    fs::remove_all(root_);
  }

  std::string Home() const { return (root_ / "home").string(); }
  std::string DataHome() const { return (root_ / "data").string(); }

  static std::string AppData(bool common, const char* game) {
    char buffer[4096];
    const int result = GetAppDataFolder(common, game, buffer, sizeof(buffer));
    EXPECT_EQ(result, 0);
    return result == 0 ? buffer : "";
  }

  static std::string Desktop() {
    char buffer[4096];
    const int result = GetDesktopFolder(buffer, sizeof(buffer));
    EXPECT_EQ(result, 0);
    return result == 0 ? buffer : "";
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FoldersTest, AppDataFolderFollowsThePublisherSetting) {
  struct Case {
    std::optional<const char*> publisher;
    std::string below;
  };
  const Case kCases[] = {
      {std::nullopt, "Quenmark/Game/"},  // absent: the default publisher
      {"", "Game/"},                     // empty: directly under the root
      {"Acme", "Acme/Game/"},
      {"Acme\\Sub", "Acme/Sub/Game/"},   // backslashes become folders
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.below);
    ResetSettings();
    if (c.publisher) SetSetting("publisher", *c.publisher);
    const std::string user = AppData(false, "Game");
    EXPECT_EQ(user, DataHome() + "/" + c.below);
    EXPECT_TRUE(fs::is_directory(user));
    const std::string common = AppData(true, "Game");
    EXPECT_EQ(common, DataHome() + "/all-users/" + c.below);
    EXPECT_TRUE(fs::is_directory(common));
    // The path alone, the same without the final '/'.
    EXPECT_EQ(std::string(GetAppDataFolderPath(false, "Game").CStr()) + "/", user);
  }
}

// A publisher or game name is one folder below the data root: nothing that would name the root itself, a
// folder above it or one further down.
TEST(DataFolderNameTest, NamesThatLeaveTheirPlaceAreTold) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "be empty"},
      {".", "be \".\" or \"..\""},
      {"..", "be \".\" or \"..\""},
      {"a/b", "hold \"/\""},
      {"../../x", "hold \"/\""},
      {"/abs", "hold \"/\""},
      {"..\\..\\x", "hold \"\\\""},  // read as "../../x"
      {"tab\there", "hold a control character"},
      {"new\nline", "hold a control character"},
      {"del\x7f", "hold a control character"},
      // The C1 controls, U+0080 to U+009F, as UTF-8.
      {"next\xc2\x85line", "hold a control character"},
      {"\xc2\x80", "hold a control character"},
      {"csi\xc2\x9b", "hold a control character"},
      {"no\xc2\xa0" "break space", ""},  // U+00A0, the first after them
      {"Quenmark Examples", ""},
      {"...", ""},
      {".hidden", ""},
      {"R\xc3\xa9sum\xc3\xa9 & Co.", ""},
  };
  for (const auto& [name, problem] : cases) EXPECT_EQ(DataFolderNameProblem(name.c_str()).CStr(), problem) << name;
}

TEST_F(FoldersTest, AFolderThatCannotBeMadeIsStillNamed) {
  std::ofstream(DataHome()) << "a file where the root should be";
  char buffer[4096];
  EXPECT_EQ(GetAppDataFolder(false, "Game", buffer, sizeof(buffer)), -1);
  EXPECT_EQ(std::string(GetAppDataFolderPath(false, "Game").CStr()), DataHome() + "/Quenmark/Game");
  EXPECT_TRUE(fs::is_regular_file(DataHome()));
}

TEST_F(FoldersTest, RootsComeFromTheEnvironment) {
  setenv(kCommonDataHomeVariable, (root_ / "shared").c_str(), 1);
  EXPECT_EQ(AppData(true, "G"), (root_ / "shared/Quenmark/G/").string());
  // Without XDG_DATA_HOME (or with a relative one) the home's .local/share is used.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(AppData(false, "G"), Home() + "/.local/share/Quenmark/G/");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(AppData(false, "G"), Home() + "/.local/share/Quenmark/G/");
  unsetenv(kCommonDataHomeVariable);
  EXPECT_EQ(AppData(true, "G"), Home() + "/.local/share/all-users/Quenmark/G/");
}

TEST_F(FoldersTest, SmallOrMissingBuffersAreReported) {
  char buffer[256];
  EXPECT_EQ(GetAppDataFolder(false, nullptr, buffer, sizeof(buffer)), -1);
  EXPECT_EQ(GetAppDataFolder(false, "Game", nullptr, 100), -1);
  EXPECT_EQ(GetDesktopFolder(nullptr, 100), -1);

  const std::string expected = DataHome() + "/Quenmark/Game/";
  const int needed = int(expected.size()) + 1;
  EXPECT_EQ(GetAppDataFolder(false, "Game", buffer, needed - 1), needed);
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(fs::exists(expected));  // nothing created when it does not fit
  // The size returned is enough.
  ASSERT_EQ(GetAppDataFolder(false, "Game", buffer, needed), 0);
  EXPECT_EQ(std::string(buffer), expected);

  const std::string desktop = Home() + "/Desktop/";
  EXPECT_EQ(GetDesktopFolder(buffer, 5), int(desktop.size()) + 1);
  ASSERT_EQ(GetDesktopFolder(buffer, int(desktop.size()) + 1), 0);
  EXPECT_EQ(std::string(buffer), desktop);
}

TEST_F(FoldersTest, DesktopComesFromTheUserDirsFile) {
  // No user-dirs file: ~/Desktop, created.
  EXPECT_EQ(Desktop(), Home() + "/Desktop/");
  EXPECT_TRUE(fs::is_directory(Home() + "/Desktop"));

  // One that is a named pipe is passed over at once (reading it would wait for a writer).
  fs::create_directories(Home() + "/.config");
  ASSERT_EQ(mkfifo((Home() + "/.config/user-dirs.dirs").c_str(), 0644), 0);
  EXPECT_EQ(Desktop(), Home() + "/Desktop/");
  fs::remove(Home() + "/.config/user-dirs.dirs");

  std::ofstream(Home() + "/.config/user-dirs.dirs")
      << "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Schreib\\\"tisch\"\n";
  EXPECT_EQ(Desktop(), Home() + "/Schreib\"tisch/");
  EXPECT_TRUE(fs::is_directory(Home() + "/Schreib\"tisch"));

  // XDG_CONFIG_HOME moves the file; an absolute path is taken as it stands.
  fs::create_directories(root_ / "config");
  std::ofstream((root_ / "config/user-dirs.dirs").string()) << "XDG_DESKTOP_DIR=\"" << (root_ / "elsewhere").string() << "\"\n";
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(Desktop(), (root_ / "elsewhere/").string());

  setenv(kDesktopDirVariable, (root_ / "override").c_str(), 1);
  EXPECT_EQ(Desktop(), (root_ / "override/").string());
}

TEST_F(FoldersTest, DirectoryWalkIsSortedAndSkipsDots) {
  const fs::path tree = root_ / "tree";
  fs::create_directories(tree / "sub");
  fs::create_directories(tree / "Zed");
  for (const char* name : {"b.txt", "a.txt", "C.txt", ".hidden"}) std::ofstream((tree / name).string()) << "x";
  fs::create_directory_symlink(tree / "sub", tree / "link");

  std::vector<std::string> files;
  TDirectoryIterator walk(tree.string().c_str());
  TString name;
  while (walk.Next(&name, nullptr)) files.push_back(name.CStr());
  EXPECT_EQ(files, (std::vector<std::string>{".hidden", "C.txt", "a.txt", "b.txt"}));
  EXPECT_FALSE(walk.Next(&name, nullptr));

  std::vector<std::string> all;
  bool isFolder = false;
  walk.Open((tree.string() + "/").c_str());  // a trailing slash is fine
  while (walk.Next(&name, &isFolder)) all.push_back(std::string(name.CStr()) + (isFolder ? "/" : ""));
  EXPECT_EQ(all, (std::vector<std::string>{".hidden", "C.txt", "Zed/", "a.txt", "b.txt", "link/", "sub/"}));

  // Backslashes read as '/'; an empty folder or a missing one yields nothing.
  walk.Open((tree.string() + "\\sub").c_str());
  EXPECT_FALSE(walk.Next(&name, &isFolder));
  walk.Open((tree.string()).c_str());
  walk.Open("");
  EXPECT_FALSE(walk.Next(&name, &isFolder));
  walk.Open((root_ / "missing").string().c_str());
  EXPECT_FALSE(walk.Next(&name, &isFolder));
}

}  // namespace
}  // namespace TS50
