#pragma once

#include <functional>

#include "core/base/string.h"

namespace TS50 {

// The process-wide settings store: an ordered map from key to value, both free
// text (booleans are "1" and "0"), read where a value is used with the default
// given at the read. Any thread may read or write; values are copied in and out
// under the store's lock.

// A copy of the stored value, or `defaultValue` when the key is absent. A stored
// empty value is returned as empty.
TString GetSetting(const TString& key, const TString& defaultValue);

// The value read as an integer (GetSettingInt over the whole int range, default 0): "1", "2" and "-1"
// are true; "0" is false; a value that is not a number ("", "true", "7abc") or is beyond the int range
// (4294967297, 1e308) is said and reads false.
bool GetSettingBool(const TString& key);

// What a number outside an integer setting's range gives.
enum class TOutOfRange {
  kDefault,   // the setting's default
  kSaturate,  // the nearer end of the range
};

// An integer setting in [minimum, maximum]; `defaultValue` when the key is absent. The value must be a
// decimal number and nothing else: an optional sign, digits, an optional fraction (dropped) and an
// optional exponent ("1e3" is 1000). Anything else ("", " 7", "abc", "0x10", "inf", "nan") is not a
// number and gives the default; a number outside the range gives what `outOfRange` says. Either is said
// once per key and value in the log, with the key, the value and what is used.
int GetSettingInt(const TString& key, int defaultValue, int minimum, int maximum,
                  TOutOfRange outOfRange = TOutOfRange::kDefault);
// The same for a value in hand (a setting hook's) rather than the stored one.
int SettingValueToInt(const TString& key, const TString& value, int defaultValue, int minimum, int maximum,
                      TOutOfRange outOfRange = TOutOfRange::kDefault);

// True when the key is stored (even with an empty value); then *value (when
// given) receives a copy.
bool LookupSetting(const TString& key, TString* value);

// Stores the pair; a write to "encryptionkey", "cheatcode" or "computerid"
// evaluates cheat mode again; then the setting hook, when one is installed,
// sees the pair. Keys are exact and case-sensitive.
void SetSetting(const TString& key, const TString& value);

// Sets "cheatmode": "1" when "cheatcode" deciphered with the string cipher under
// "encryptionkey" equals "computerid", else "0" (also when the code or the key is
// empty). Writes the map directly: the hook does not see it.
void EvaluateCheatMode();

// Called for every SetSetting once the shell holds its platform; runs on the
// writing thread, outside the store's lock, so it may read and write settings.
using TSettingHook = std::function<void(const TString& key, const TString& value)>;
// Installs the hook; an empty function removes it.
void SetSettingHook(TSettingHook hook);

// Records "exepath" (the executable's full path), "programdir" ("exepath" up to
// and including its last '/') and "startupdir" (the current directory at the
// call), then makes the program folder the current directory.
void RecordStartupFolders();

// Stores a setting the game's maker gives (settings.xml's, the command line's options=), `source` naming
// where it came from for the log. As SetSetting, except that some values are refused with a line and
// change nothing: an empty "encryptionkey" (the preferences could not be read under it), and a
// "publisher" or "gamename" that cannot name a folder of its own (DataFolderNameProblem, folders.h), so
// that the data folder stays below its root. False when refused. A key the game does not read
// (ReadSettingKeys) that looks like one it does misspelt is stored all the same and said with the one
// meant; a key of the maker's own, far from all of them, is not said.
bool SetGivenSetting(const TString& key, const TString& value, const TString& source);

// Whether the assets folder of the program folder ("programdir" + "assets") can be read from: a folder,
// or a link to one, that may be listed and entered. When it cannot, says why with its path on standard
// error ("The assets folder <path> is missing: the game cannot start", UnusableFolderReason's words) and
// answers false: the game must not start, for it has nothing of its own and would run as the executable's
// game, in that game's data folder and under its lock. Writes nothing.
bool AssetsFolderUsable();

// The game's first call: RecordStartupFolders, then AssetsFolderUsable (false when it is not: nothing of
// the program folder is read), then the settings file "::assets/settings.xml" (ApplySettingsDocument). A
// missing file is silently skipped. False when the file is there but cannot be
// read (not a regular file, no permission, a link to nothing, a read error), logged as "Settings file
// ::assets/settings.xml cannot be read (<reason>)", or does not parse: the game must not start, for it would
// run without the identity the file gives it, and "The game cannot start without its settings" follows.
bool LoadSettingsFile();

// Applies a settings document: evaluates cheat mode, then SetGivenSetting(name, text) for every child
// element of the root in document order (text "" when none). Attributes, comments and deeper elements are
// ignored; a later element of the same name wins. A document that gives one of "publisher" and "gamename"
// without the other is told: its data folder is half the program's own. A document that does not parse
// changes nothing, is logged as "Settings file <nameForLog> is not well-formed XML: <what and line>" and
// gives false.
bool ApplySettingsDocument(const char* bytes, int byteCount, const TString& nameForLog);

// Empties the store, removes the hook and forgets which refused values were
// said (shut-down, and tests).
void ResetSettings();

}  // namespace TS50
