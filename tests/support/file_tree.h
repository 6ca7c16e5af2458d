#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TS50 {

// Writes a file, creating the folders on its way; false when it cannot.
bool WriteTestFile(const std::string& path, const std::string& contents);
// The whole file, or "" when it cannot be read.
std::string ReadTestFile(const std::string& path);
// Writes loose files below `root`: relative path -> contents.
bool WriteFileTree(const std::string& root, const std::map<std::string, std::string>& files);

// A fresh folder below the system's temporary folder, removed with everything
// in it when the object ends.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// A temporary folder that the data-folder roots (per-user, all-users, desktop,
// user configuration and home) point into while the object lives, so nothing
// reaches the real home folder. The previous environment comes back at the end.
class TTempDataFolders : public TTempFolder {
 public:
  TTempDataFolders();
  ~TTempDataFolders();

 private:
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// A temporary tree for the file layer: folders "assets", "user", "common" and
// "desktop" below a TTempDataFolders, the file layer reset and pointed at them
// (its exclusion list is "final.txt" of the tree). Write the files, then
// InitFileSystem(). The file layer is reset again at the end.
class TFileSystemSandbox : public TTempDataFolders {
 public:
  TFileSystemSandbox();
  ~TFileSystemSandbox();

  // Empties the file layer and points it at the tree again, for a new InitFileSystem.
  void ResetFileLayer();

  std::string AssetsPath(const std::string& relative) const { return PathOf("assets/" + relative); }
  std::string UserPath(const std::string& relative) const { return PathOf("user/" + relative); }
};

// Makes a folder the working directory while the object lives.
class TScopedWorkingDirectory {
 public:
  explicit TScopedWorkingDirectory(const std::string& folder);
  ~TScopedWorkingDirectory();
  TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
  TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace TS50
