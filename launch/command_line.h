// The command line the program was started with, read the way start-up reads it: every switch is found by
// a case-sensitive substring search anywhere in the text, and a value runs to the first space, but for an
// options= value, which may run on into the words after it (OptionPairs). Start-up reads it once into
// TStartOptions (platform/start_options.h).
#pragma once

#include <utility>
#include <vector>

#include "core/base/string.h"
#include "platform/start_options.h"

namespace TS50 {

// Whether the switch occurs anywhere in the command line.
bool HasSwitch(const TString& commandLine, const char* name);

// The text right after the switch up to the first space ("" when the switch is absent).
TString SwitchValue(const TString& commandLine, const char* name);

// The code of "--cheat": the text from the 9th character after the start of the switch, so
// "--cheat=X" and "--cheat X" both give X, cut at its first space. A switch at the very end of the
// command line gives "".
TString CheatCode(const TString& commandLine);

// The key=value pairs of every "options=" word, in order. An item ends at the next "&", or at a space
// before a word that does not go on with it: an empty word (two spaces), a switch (a word starting with
// "-"), an "options=" word, or a word whose first item is a pair of its own ("b=2", "b=2&c=3"). Any
// other word goes on with the item, joined by its space, so that a value of several words is taken whole
// ("options=gamename=With Space", which the shell splits in two, gives "With Space"). Reading goes on
// while the rest neither is empty nor starts with a space (into the following words, a later "options="
// word among them). An item that is no pair (empty, without "=" or without a key) is skipped, and added
// to *skipped when given; but a word the pairs have run on into that does not start with a pair ends
// them: it is another switch.
std::vector<std::pair<TString, TString>> OptionPairs(const TString& commandLine,
                                                     std::vector<TString>* skipped = nullptr);

// Reads every switch start-up knows, once.
TStartOptions ParseCommandLine(const TString& commandLine);

// Stores what the command line sets, before anything reads a setting: the "--cheat" code, then the
// options= pairs in order (as given settings, SetGivenSetting), over settings.xml's. Each options= item
// that was skipped is said, named.
void ApplyCommandLineSettings(const TStartOptions& startOptions);

// Joins program arguments (without the program name) into one command line with single spaces.
// Only the "-wd=" switch reads quotes, so its value alone is put in double quotes (it may hold spaces).
TString JoinCommandLine(const std::vector<TString>& arguments);

}  // namespace TS50
