#pragma once

#include <string>

namespace TS50 {

// Roots of the data folders, read from the environment at each call so that
// tests can point them at temporary folders. Each is an absolute path without
// a trailing '/', or "" when it cannot be found. Relative values of the
// variables are ignored, as the XDG rules ask.

// Overrides the all-users root.
inline constexpr char kCommonDataHomeVariable[] = "SDK_COMMON_DATA_HOME";
// Overrides the desktop folder.
inline constexpr char kDesktopDirVariable[] = "SDK_DESKTOP_DIR";

// $HOME, else the password database's home folder.
std::string GetHomeFolder();

// $XDG_DATA_HOME, else ~/.local/share.
std::string GetUserDataRoot();

// $SDK_COMMON_DATA_HOME, else GetUserDataRoot() + "/all-users": a root of its
// own, so the per-user and all-users folders never hold the same files.
std::string GetCommonDataRoot();

// $SDK_DESKTOP_DIR, else XDG_DESKTOP_DIR of the XDG user-dirs file
// ($XDG_CONFIG_HOME, else ~/.config, + "/user-dirs.dirs"), else ~/Desktop.
std::string GetDesktopRoot();

// Creates the folder and any missing parents; true when it exists afterwards. Otherwise *error (when
// not null) gets the reason of the first step that failed: a parent that cannot be made says why (a
// read-only file system, say), where the folder under it would only be missing.
bool CreateFolderPath(const std::string& path, int* error = nullptr);

}  // namespace TS50
