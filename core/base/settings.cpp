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
#include "core/base/log.h"

namespace TS50 {

namespace {

struct TSettingsStore {
  std::mutex lock;
  std::map<TString, TString> values;
  TSettingHook hook;
  std::set<std::pair<TString, TString>> saidOutOfRange;  // (key, value)
};

// A value is shown in a log line up to this many bytes.
constexpr int kShownValueBytes = 40;

// Never destroyed, so settings stay readable from other static destructors.
TSettingsStore& Store() {
  static TSettingsStore* store = new TSettingsStore;
  return *store;
}

// The number in front of `text` (after white space): an optional sign, digits with an optional
// fraction, an optional exponent. 0 when there is none, as atoi gives; infinite when it is too large
// for a double.
double LeadingNumber(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
  if (*p == '.') {
    ++p;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
  }
  if (digits == 0) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (std::isdigit(static_cast<unsigned char>(*exponent))) {
      for (p = exponent; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
      }
    }
  }
  return std::strtod(std::string(start, p).c_str(), nullptr);
}

// Says a value out of range, once for each key and value.
void SayOutOfRange(const TString& key, const TString& value, int minimum, int maximum, int used) {
  {
    TSettingsStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    if (!store.saidOutOfRange.emplace(key, value).second) return;
  }
  const TString shown = value.ByteLength() <= kShownValueBytes
                            ? value
                            : TString::Format("%s... (%d characters)", TString(value.CStr(), kShownValueBytes),
                                              value.ByteLength());
  DebugLog(TString::Format("Setting %s=%s is out of its range %d to %d: %d is used", key, shown, minimum, maximum,
                           used));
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
  const double number = std::trunc(LeadingNumber(text.CStr()));
  if (number >= minimum && number <= maximum) return static_cast<int>(number);
  int used = defaultValue;
  if (outOfRange == TOutOfRange::kSaturate) used = number < minimum ? minimum : maximum;
  SayOutOfRange(key, text, minimum, maximum, used);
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
  store.saidOutOfRange.clear();
}

}  // namespace TS50
