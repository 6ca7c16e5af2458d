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

// The text up to the first space.
TString FirstWord(const TString& text) {
  const int space = text.Find(static_cast<uint32_t>(' '));
  return space < 0 ? text : text.Substring(0, space);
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
