/*
 * Puts test files on disk and gives a test its own folder, environment and file layer, each undone
 * by a destructor. The sandbox classes build on one another: the folder is made first, then the
 * variables point into it, then the file layer does; destruction runs backwards, so the folder
 * goes last. Environment, working directory and file layer belong to the whole process, so these
 * objects must nest and not overlap between threads.
 */
#include "tests/support/file_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/file_index.h"

namespace TS50 {

bool WriteTestFile(const std::string& path, const std::string& contents) {
  std::error_code error;
  // A failure here is not reported by itself; it shows when the file below cannot be opened.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out);
}

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool WriteFileTree(const std::string& root, const std::map<std::string, std::string>& files) {
  for (const auto& [relative, contents] : files) {
    // Stops at the first failure and leaves the files already written in place.
    if (!WriteTestFile(root + "/" + relative, contents)) return false;
  }
  return true;
}

TTempFolder::TTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sdk-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the pattern then holds the real name. On
  // failure path_ stays empty, which tells the destructor to remove nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TTempFolder::~TTempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Tests may leave read-only files and folders behind.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

TTempDataFolders::TTempDataFolders() {
  const std::pair<const char*, const char*> variables[] = {
      {"HOME", "home"},
      {"XDG_DATA_HOME", "data"},
      {"XDG_CONFIG_HOME", "config"},
      {"SDK_COMMON_DATA_HOME", "common-data"},
      {"SDK_DESKTOP_DIR", "desktop"},
  };
  for (const auto& [name, folder] : variables) {
    const char* old = getenv(name);
    // The flag keeps a variable that was unset apart from one set to "", so each comes back as it
    // was. The text is copied before setenv, which may invalidate the pointer from getenv.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    std::error_code error;
    std::filesystem::create_directories(PathOf(folder), error);
    setenv(name, PathOf(folder).c_str(), 1);
  }
}

TTempDataFolders::~TTempDataFolders() {
  for (const auto& [name, old] : saved_) {
    if (old.first) {
      setenv(name.c_str(), old.second.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

TFileSystemSandbox::TFileSystemSandbox() {
  std::error_code error;
  for (const char* folder : {"assets", "user", "common", "desktop"}) {
    std::filesystem::create_directories(PathOf(folder), error);
  }
  ResetFileLayer();
}

void TFileSystemSandbox::ResetFileLayer() {
  // The reset comes first, since it would drop folders set before it.
  ResetFileSystem();
  SetAssetsFolder(PathOf("assets").c_str());
  SetVirtualFolderRoots(PathOf("user").c_str(), PathOf("common").c_str(), PathOf("desktop").c_str());
  SetExclusionListFile(PathOf("final.txt").c_str());
}

TFileSystemSandbox::~TFileSystemSandbox() { ResetFileSystem(); }

TScopedWorkingDirectory::TScopedWorkingDirectory(const std::string& folder) {
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  std::filesystem::current_path(folder, error);
}

TScopedWorkingDirectory::~TScopedWorkingDirectory() {
  std::error_code error;
  std::filesystem::current_path(previous_, error);
}

}  // namespace TS50
