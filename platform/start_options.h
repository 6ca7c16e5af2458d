// The command line as start-up reads it: parsed once (launch/command_line.h, ParseCommandLine) and handed
// to the platform object and the application shell. Every switch is found anywhere in the text,
// case-sensitively; a value runs to the first space unless said otherwise.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

struct TStartOptions {
  // The whole line: what the game's init and the "cmdline" game state receive.
  TString text;
  bool multiple = false;  // "--multiple"
  bool hasHostWindow = false;  // "-wnd=": the page window that would host the game
  TString hostWindow;
  bool hostingTest = false;  // "--axtest"
  bool msn = false;          // "-msn"
  bool zylom = false;        // "-zylom"
  bool aol = false;          // "-aol"
  bool portalPlayer = false;  // "-pq="
  // "-wd=": the folder to make current; between double quotes when it opens with one.
  bool hasWorkingFolder = false;
  TString workingFolder;
  // "-host=": the browser a hosted game opens addresses with; one word of at most 259 bytes.
  std::string hostProgram;
  bool hasDownloadUrl = false;  // "-url="
  TString downloadUrl;
  bool stringTest = false;  // "--stringtest"
  bool hasCheat = false;    // "--cheat"
  TString cheatCode;
  // The key=value pairs of "options=", in order, and the items of its words that are no pairs.
  std::vector<std::pair<TString, TString>> options;
  std::vector<TString> skippedOptions;
};

}  // namespace TS50
