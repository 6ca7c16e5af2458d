#include "launch/command_line.h"

#include <algorithm>

namespace TS50 {
namespace {

constexpr char kOptionsSwitch[] = "options=";
constexpr char kCheatSwitch[] = "--cheat";
// Where the cheat code starts, counted from the start of its switch: past "--cheat" and the one
// separating character.
constexpr int kCheatCodeOffset = 8;
constexpr char kWorkingFolderSwitch[] = "-wd=";
// The longest browser name "-host=" may give.
constexpr int kMaxHostProgramLength = 259;

// The text up to the first space.
TString FirstWord(const TString& text) {
  const int space = text.Find(static_cast<uint32_t>(' '));
  return space < 0 ? text : text.Substring(0, space);
}

// The value of "-wd=": up to the first space, or between double quotes when it opens with one. False
// when the switch is absent.
bool FindWorkingFolderSwitch(const TString& commandLine, TString* folder) {
  const int start = commandLine.Find(kWorkingFolderSwitch);
  if (start < 0) return false;
  TString value = commandLine.Substring(start + 4);
  int end;
  if (value.NotEmpty() && value.CharAt(0) == '"') {
    value.Erase(0, 1);
    end = value.Find(static_cast<uint32_t>('"'));
  } else {
    end = value.Find(static_cast<uint32_t>(' '));
  }
  *folder = end < 0 ? value : value.Substring(0, end);
  return true;
}

// The browser "-host=" names: one word, at most kMaxHostProgramLength bytes.
std::string HostProgram(const TString& commandLine) {
  const int start = commandLine.Find("-host=");
  if (start < 0) return std::string();
  const TString rest = commandLine.Substring(start + 6);
  std::string word;
  for (const char* byte = rest.CStr();
       *byte != '\0' && *byte != ' ' && *byte != '\t' && static_cast<int>(word.size()) < kMaxHostProgramLength;
       ++byte) {
    word += *byte;
  }
  return word;
}

}  // namespace

bool HasSwitch(const TString& commandLine, const char* name) { return commandLine.Find(name) >= 0; }

TString SwitchValue(const TString& commandLine, const char* name) {
  const int end = commandLine.Find(name, kAfterMatch);
  return end < 0 ? TString() : FirstWord(commandLine.Substring(end));
}

TString CheatCode(const TString& commandLine) {
  const int start = commandLine.Find(kCheatSwitch);
  if (start < 0 || start + kCheatCodeOffset >= commandLine.Length()) return TString();
  return FirstWord(commandLine.Substring(start + kCheatCodeOffset));
}

std::vector<std::pair<TString, TString>> OptionPairs(const TString& commandLine) {
  std::vector<std::pair<TString, TString>> pairs;
  const int start = commandLine.Find(kOptionsSwitch, kAfterMatch);
  if (start < 0) return pairs;
  TString rest = commandLine.Substring(start);
  while (rest.NotEmpty() && rest.CharAt(0) != ' ') {
    const int equals = rest.Find(static_cast<uint32_t>('='));
    if (equals < 0) break;
    TString key = rest.Substring(0, equals);
    rest = rest.Substring(equals + 1);
    // A value ends at whichever separator comes first, so a space-separated word never runs into it.
    const int ampersand = rest.Find(static_cast<uint32_t>('&'));
    const int space = rest.Find(static_cast<uint32_t>(' '));
    const int end = ampersand < 0 ? space : space < 0 ? ampersand : std::min(ampersand, space);
    if (end < 0) {
      pairs.emplace_back(std::move(key), rest);
      rest = TString();
    } else {
      pairs.emplace_back(std::move(key), rest.Substring(0, end));
      rest = rest.Substring(end + 1);
    }
  }
  return pairs;
}

TStartOptions ParseCommandLine(const TString& commandLine) {
  TStartOptions parsed;
  parsed.text = commandLine;
  parsed.multiple = HasSwitch(commandLine, "--multiple");
  parsed.hasHostWindow = HasSwitch(commandLine, "-wnd=");
  parsed.hostWindow = SwitchValue(commandLine, "-wnd=");
  parsed.hostingTest = HasSwitch(commandLine, "--axtest");
  parsed.msn = HasSwitch(commandLine, "-msn");
  parsed.zylom = HasSwitch(commandLine, "-zylom");
  parsed.aol = HasSwitch(commandLine, "-aol");
  parsed.portalPlayer = HasSwitch(commandLine, "-pq=");
  parsed.hasWorkingFolder = FindWorkingFolderSwitch(commandLine, &parsed.workingFolder);
  parsed.hostProgram = HostProgram(commandLine);
  parsed.hasDownloadUrl = HasSwitch(commandLine, "-url=");
  parsed.downloadUrl = SwitchValue(commandLine, "-url=");
  parsed.stringTest = HasSwitch(commandLine, "--stringtest");
  parsed.hasCheat = HasSwitch(commandLine, kCheatSwitch);
  parsed.cheatCode = CheatCode(commandLine);
  parsed.options = OptionPairs(commandLine);
  return parsed;
}

TString JoinCommandLine(const std::vector<TString>& arguments) {
  TString line;
  for (const TString& argument : arguments) {
    if (line.NotEmpty()) line += " ";
    if (argument.Find(kWorkingFolderSwitch, kAnchored) == 0) {
      const int valueStart = static_cast<int>(sizeof(kWorkingFolderSwitch)) - 1;
      line += TString(kWorkingFolderSwitch) + "\"" + argument.Substring(valueStart) + "\"";
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace TS50
