#include "launch/command_line.h"

#include <algorithm>
#include <string_view>

#include "core/base/log.h"
#include "core/base/printable_text.h"
#include "core/base/settings.h"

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

std::vector<std::pair<TString, TString>> OptionPairs(const TString& commandLine, std::vector<TString>* skipped) {
  std::vector<std::pair<TString, TString>> pairs;
  const std::string_view line(commandLine.CStr(), static_cast<size_t>(commandLine.ByteLength()));
  const std::string_view optionsSwitch(kOptionsSwitch);
  // Whether the word at `start` (just past a space) goes on with the item before it: it is not empty (two
  // spaces end the pairs), is no switch of its own (a word starting with "-", or an options= word) and
  // does not start with a pair of its own (a key, "=" and a value before any "&").
  const auto continuesItem = [&](size_t start) {
    if (start >= line.size() || line[start] == ' ' || line[start] == '-') return false;
    if (line.substr(start, optionsSwitch.size()) == optionsSwitch) return false;
    const size_t itemEnd = std::min(line.find_first_of("& ", start), line.size());
    const size_t equals = line.substr(start, itemEnd - start).find('=');
    return equals == std::string_view::npos || equals == 0;
  };
  size_t at = 0;
  while ((at = line.find(optionsSwitch, at)) != std::string_view::npos) {
    at += optionsSwitch.size();
    // At the first item of a word the pairs have run on into: one that is no pair is another switch.
    bool startsWordRunInto = false;
    while (at < line.size() && line[at] != ' ') {
      // A word starting with "-" is a switch of its own, whatever it holds ("-url=..."): it ends the pairs.
      if (startsWordRunInto && line[at] == '-') break;
      // A later "options=" word the pairs run on into starts its own pairs.
      if (line.substr(at, optionsSwitch.size()) == optionsSwitch) {
        at += optionsSwitch.size();
        startsWordRunInto = false;
      }
      // An item runs to the next "&", or to a space that the next word does not go on from: a value of
      // several words ("gamename=With Space", the shell's two words) is taken whole.
      size_t end = std::min(line.find_first_of("& ", at), line.size());
      while (end < line.size() && line[end] == ' ' && continuesItem(end + 1)) {
        end = std::min(line.find_first_of("& ", end + 1), line.size());
      }
      const std::string_view pair = line.substr(at, end - at);
      const size_t equals = pair.find('=');
      if (equals != std::string_view::npos && equals > 0) {
        pairs.emplace_back(TString(pair.data(), static_cast<int>(equals)),
                           TString(pair.data() + equals + 1, static_cast<int>(pair.size() - equals - 1)));
      } else if (startsWordRunInto) {
        break;
      } else if (skipped != nullptr) {
        skipped->emplace_back(pair.data(), static_cast<int>(pair.size()));
      }
      startsWordRunInto = end < line.size() && line[end] == ' ';
      at = end < line.size() ? end + 1 : end;
    }
  }
  return pairs;
}

void ApplyCommandLineSettings(const TStartOptions& startOptions) {
  if (startOptions.hasCheat) SetSetting("cheatcode", startOptions.cheatCode);
  for (const TString& item : startOptions.skippedOptions) {
    DebugLog(TString::Format("The options= item \"%s\" is no key=value pair: it is skipped", PrintableText(item)));
  }
  for (const auto& [key, value] : startOptions.options) SetGivenSetting(key, value, "the command line");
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
  parsed.options = OptionPairs(commandLine, &parsed.skippedOptions);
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
