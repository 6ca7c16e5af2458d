#include "core/base/settings.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/base/cipher.h"

namespace TS50 {

namespace {

struct TSettingsStore {
  std::mutex lock;
  std::map<TString, TString> values;
  TSettingHook hook;
};

// Never destroyed, so settings stay readable from other static destructors.
TSettingsStore& Store() {
  static TSettingsStore* store = new TSettingsStore;
  return *store;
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

bool GetSettingBool(const TString& key) {
  return GetSetting(key, "").ToInt() != 0;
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
}

}  // namespace TS50
