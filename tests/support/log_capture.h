#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "tests/support/calendar_time.h"

namespace TS50 {

// How many of `lines` are `text`, the repeats the log folded included: a count "(repeated N times)" is of
// the text of the line before it (or of the count before it), "(repeated N times: <text>)" of the text it
// names.
inline int CountLogged(const std::vector<std::string>& lines, const std::string& text) {
  int times = 0;
  std::string subject;  // the text the line before stands for
  for (const std::string& line : lines) {
    int repeats = 0, end = 0;
    if (std::sscanf(line.c_str(), "(repeated %d times)%n", &repeats, &end) == 1 && end == int(line.size())) {
      if (subject == text) times += repeats;
      continue;
    }
    end = 0;
    if (std::sscanf(line.c_str(), "(repeated %d times:%n", &repeats, &end) == 1 && end > 0 &&
        line.size() >= size_t(end) + 2 && line[end] == ' ' && line.back() == ')') {
      subject = line.substr(end + 1, line.size() - end - 2);
      if (subject == text) times += repeats;
      continue;
    }
    subject = line;
    if (line == text) ++times;
  }
  return times;
}

// Sends the debug log to a fresh temporary folder for one test, with a fixed
// clock, and reads back what was written. Restores the log state afterwards.
class TLogCapture {
 public:
  static std::tm FixedTime() { return CalendarTime(2026, 12, 8, 2, 19, 22, 23); }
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
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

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

  // How many times text was logged as a whole line, a burst's repeats included: the counts held back are
  // written first.
  int TimesLogged(const std::string& text) const {
    WriteHeldDebugLogCounts();
    return CountLogged(Texts(), text);
  }

  // Whether a line's text contains text.
  bool Mentions(const std::string& text) const {
    for (const std::string& line : Texts()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Whether one entry holds both texts (an error and its traceback, say).
  bool EntryMentions(const std::string& text, const std::string& alsoText) const {
    for (const std::string& entry : Entries()) {
      if (entry.find(text) != std::string::npos && entry.find(alsoText) != std::string::npos) return true;
    }
    return false;
  }

  // The texts the log received, time stamps cut off; a text may span lines.
  std::vector<std::string> Entries() const {
    const std::string text = Contents();
    const std::string stamp = kFixedStamp;
    std::vector<std::string> entries;
    std::size_t start = text.find(stamp);
    while (start != std::string::npos) {
      start += stamp.size();
      const std::size_t next = text.find("\n" + stamp, start);
      const std::size_t end = next == std::string::npos ? text.size() - 1 : next;
      entries.push_back(text.substr(start, end - start));
      start = next == std::string::npos ? next : next + 1;
    }
    return entries;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace TS50
