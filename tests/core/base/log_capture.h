#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/log.h"

namespace TS50 {

// Sends the debug log to a fresh temporary folder for one test, with a fixed
// clock, and reads back what was written. Restores the log state afterwards.
class TLogCapture {
 public:
  static std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 8;
    time.tm_wday = 2;
    time.tm_hour = 19;
    time.tm_min = 22;
    time.tm_sec = 23;
    return time;
  }
  static constexpr const char* kFixedStamp = "Tue Dec 08 19:22:23 2026: ";

  TLogCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sdk_log_XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    ResetDebugLog();
    SetDebugLogClock(FixedTime);
    SetDebugLogFolder(Folder().c_str());
  }
  ~TLogCapture() {
    ResetDebugLog();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path Root() const { return root_; }
  std::string Folder() const { return (root_ / "log").string(); }
  std::string File() const { return Folder() + "/logfile.txt"; }

  std::string Contents() const {
    std::ifstream in(File(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The texts of the lines written, time stamps cut off.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    std::istringstream in(Contents());
    const std::string stamp = kFixedStamp;
    for (std::string line; std::getline(in, line);)
      texts.push_back(line.rfind(stamp, 0) == 0 ? line.substr(stamp.size()) : line);
    return texts;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace TS50
