#include "core/base/settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/base/cipher.h"
#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/base/lookalike_key.h"
#include "core/base/printable_text.h"
#include "core/base/setting_keys.h"

namespace TS50 {

namespace {

struct TSettingsStore {
  std::mutex lock;
  std::map<TString, TString> values;
  TSettingHook hook;
  std::set<std::pair<TString, TString>> saidRefused;  // (key, value)
};

// A value is shown in a log line up to this many bytes.
constexpr int kShownValueBytes = 40;

// Never destroyed, so settings stay readable from other static destructors.
TSettingsStore& Store() {
  static TSettingsStore* store = new TSettingsStore;
  return *store;
}

// `text` read whole as a decimal number: an optional sign, digits with an optional fraction, an optional
// exponent, and nothing else (no space, no hexadecimal, no "inf" or "nan"). Infinite when it is too large
// for a double.
bool ReadDecimalNumber(const char* text, double* number) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
  if (*p == '.') {
    ++p;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  if (*p != '\0') return false;
  *number = std::strtod(text, nullptr);
  return true;
}

// The value as a log line shows it: whole up to kShownValueBytes, else cut there with its length.
TString ShownValue(const TString& value) {
  return value.ByteLength() <= kShownValueBytes
             ? value
             : TString::Format("%s... (%d characters)", TString(value.CStr(), kShownValueBytes), value.ByteLength());
}

// True the first time a key and value are refused.
bool FirstRefusal(const TString& key, const TString& value) {
  TSettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.saidRefused.emplace(key, value).second;
}

// Says a refused value, once for each key and value.
void SayRefused(const TString& key, const TString& value, const char* why, int used) {
  if (!FirstRefusal(key, value)) return;
  DebugLog(TString::Format("Setting %s=%s %s: %d is used", key, ShownValue(value), why, used));
}

bool IsCheatModeInput(const TString& key) {
  return key == "encryptionkey" || key == "cheatcode" || key == "computerid";
}

}  // namespace

bool LookupSetting(const TString& key, TString* value) {
  TSettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  const auto found = store.values.find(key);
  if (found == store.values.end()) return false;
  if (value != nullptr) *value = found->second;
  return true;
}

TString GetSetting(const TString& key, const TString& defaultValue) {
  TString value;
  return LookupSetting(key, &value) ? value : defaultValue;
}

bool GetSettingBool(const TString& key) { return GetSettingInt(key, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) != 0; }

int GetSettingInt(const TString& key, int defaultValue, int minimum, int maximum, TOutOfRange outOfRange) {
  TString text;
  if (!LookupSetting(key, &text)) return defaultValue;
  return SettingValueToInt(key, text, defaultValue, minimum, maximum, outOfRange);
}

int SettingValueToInt(const TString& key, const TString& text, int defaultValue, int minimum, int maximum,
                      TOutOfRange outOfRange) {
  double number = 0;
  if (!ReadDecimalNumber(text.CStr(), &number)) {
    SayRefused(key, text, "is not a number", defaultValue);
    return defaultValue;
  }
  number = std::trunc(number);
  if (number >= minimum && number <= maximum) return static_cast<int>(number);
  int used = defaultValue;
  if (outOfRange == TOutOfRange::kSaturate) used = number < minimum ? minimum : maximum;
  SayRefused(key, text, TString::Format("is out of its range %d to %d", minimum, maximum).CStr(), used);
  return used;
}

void SetSetting(const TString& key, const TString& value) {
  TSettingHook hook;
  {
    TSettingsStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.values.insert_or_assign(key, value);
    hook = store.hook;
  }
  if (IsCheatModeInput(key)) EvaluateCheatMode();
  if (hook) hook(key, value);
}

bool SetGivenSetting(const TString& key, const TString& value, const TString& source) {
  if (key == "encryptionkey" && value.IsEmpty()) {
    DebugLog(TString::Format("Setting encryptionkey= from %s is refused: the preferences cannot be kept without "
                             "a key",
                             source));
    return false;
  }
  // The two name the data folder, which must be a folder of its own below the data root.
  if (key == "publisher" || key == "gamename") {
    const TString problem = DataFolderNameProblem(value);
    if (problem.NotEmpty()) {
      DebugLog(TString::Format("Setting %s=%s from %s is refused: a publisher or game name may not %s; the one "
                               "given elsewhere, or the program's own, is used",
                               key, PrintableText(ShownValue(value)), source, problem));
      return false;
    }
  }
  const std::string meant = LookalikeKey(key.CStr(), ReadSettingKeys());
  if (!meant.empty()) {
    DebugLog(TString::Format("Setting %s from %s is not one the game reads: did you mean %s?", PrintableText(key),
                             source, meant.c_str()));
  }
  SetSetting(key, value);
  return true;
}

void EvaluateCheatMode() {
  // One evaluation at a time, so that the last to finish has read the inputs
  // of the last write: a slower one never stores a stale "cheatmode" after it.
  static std::mutex evaluation;
  std::lock_guard<std::mutex> serialised(evaluation);
  const TString code = GetSetting("cheatcode", "");
  const TString key = GetSetting("encryptionkey", "");
  const TString computerId = GetSetting("computerid", "");
  bool cheating = false;
  // An empty computer id would match every code that deciphers to nothing.
  if (code.NotEmpty() && key.NotEmpty() && computerId.NotEmpty()) {
    TStringCipher cipher;
    cipher.SetKey(key);
    cheating = cipher.Decrypt(code) == computerId;
  }
  TSettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.values.insert_or_assign("cheatmode", cheating ? "1" : "0");
}

void SetSettingHook(TSettingHook hook) {
  TSettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.hook = std::move(hook);
}

void ResetSettings() {
  TSettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.values.clear();
  store.hook = nullptr;
  store.saidRefused.clear();
}

}  // namespace TS50
