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

// The value read as an integer (GetSettingInt over the whole int range): "1",
// "2" and "-1" are true; "", "0" and words such as "true" are false; a number
// beyond the int range (4294967297, 1e308) is said and reads false.
bool GetSettingBool(const TString& key);

// What a number outside an integer setting's range gives.
enum class TOutOfRange {
  kDefault,   // the setting's default
  kSaturate,  // the nearer end of the range
};

// An integer setting in [minimum, maximum]; `defaultValue` when the key is
// absent. The number in front of the text is read (a fraction is dropped, an
// exponent counts: "1e3" is 1000); text with no number in front reads 0, as
// words always have. A number outside the range is said once per key and
// value in the log, and the read gives what `outOfRange` says.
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

// The game's first call: RecordStartupFolders, then the settings file
// "::assets/settings.xml" (ApplySettingsDocument). A missing file is silently
// skipped; one that is there but cannot be read (a folder, no permission) is
// logged.
void LoadSettingsFile();

// Applies a settings document: evaluates cheat mode, then SetSetting(name, text)
// for every child element of the root in document order (text "" when none).
// Attributes, comments and deeper elements are ignored; a later element of the
// same name wins. A document that does not parse changes nothing, is logged and
// gives false.
bool ApplySettingsDocument(const char* bytes, int byteCount, const TString& nameForLog);

// Empties the store, removes the hook and forgets which values out of range
// were said (shut-down, and tests).
void ResetSettings();

}  // namespace TS50
