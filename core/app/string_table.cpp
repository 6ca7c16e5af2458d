/*
 * Looks up localised texts by label and fills in their escapes. GetString finds the stored text,
 * Substitute walks it from one '%' to the next, and ResolveEscape says what each escape stands
 * for; one failure turns the whole answer into the missing-text marker. The lookups read the map
 * that Reload and Load fill, so the tables are loaded first.
 */
#include "core/app/string_table.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app/script_place.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"

namespace TS50 {

namespace {

constexpr char kMissingText[] = "#####";

// -1 until the first successful lookup reads the setting, then 0 or 1.
std::atomic<int> testMode{-1};

bool IsTestMode() {
  int mode = testMode.load();
  if (mode < 0) {
    int unread = -1;
    mode = GetSettingBool("stringtest") ? 1 : 0;
    // If another thread stored the flag first, the exchange fails and puts that value in `unread`,
    // so both threads answer alike.
    if (!testMode.compare_exchange_strong(unread, mode)) mode = unread;
  }
  return mode == 1;
}

// Every character but the space becomes "x", so untranslated texts stand out.
TString MaskForTestMode(const TString& text) {
  std::string masked;
  // Steps by whole UTF-8 characters, so a two-byte letter gives one "x", not two.
  for (const char* at = text.CStr(); *at != 0; at += Utf8StepLength(at)) masked += *at == ' ' ? ' ' : 'x';
  return TString(masked.c_str());
}

bool IsAllDigits(const TString& text) {
  for (const char* at = text.CStr(); *at != 0; ++at) {
    if (*at < '0' || *at > '9') return false;
  }
  return true;
}

// The argument number of an all-digit escape; 0 (never valid) when it is too long to be one.
unsigned ArgumentNumber(const TString& digits) {
  // Nine digits are at most 999999999, which fits an int; longer numbers could overflow it.
  constexpr int kMaxDigits = 9;
  return digits.ByteLength() > kMaxDigits ? 0 : unsigned(digits.ToInt());
}


}  // namespace

void TStringTable::ResetTestMode() { testMode.store(-1); }

bool TStringTable::Reload(const TString& fileName) {
  entries_.clear();
  return Load(fileName);
}

bool TStringTable::LoadStartupTables() {
  // Comes first because Reload empties the table; the files after it merge, so their rows win over
  // equal labels here.
  const bool foundMain = Reload("strings.xml");
  for (const char* folder : {"user:", "common:"}) {
    const int prefixLength = int(std::strlen(folder));
    TString name;
    while (FindNextAssetFile(folder, name, false)) {
      const TString rest = name.Substring(prefixLength);
      if (rest.StartsWith("string") && rest.Find(".xml") >= 0) Load(name);
    }
  }
  return foundMain;
}

const TString* TStringTable::Find(const TString& label) const {
  const auto found = entries_.find(label);
  // The pointer leads into the map: it holds until Reload clears the entries.
  return found != entries_.end() ? &found->second : nullptr;
}

bool TStringTable::ResolveEscape(const TString& content, unsigned argCount, const TString* args,
                                 TString* result) const {
  if (content.IsEmpty()) {
    *result = "%";
    return true;
  }
  TString label = content;
  if (IsAllDigits(content)) {
    const unsigned number = ArgumentNumber(content);
    // Arguments count from 1, so "%1%" reads args[0]; the 0 of an overlong number is refused here
    // too.
    if (number < 1 || number > argCount || args == nullptr) return false;
    const TString& argument = args[number - 1];
    if (!argument.StartsWith("%")) {
      *result = argument;
      return true;
    }
    if (argument == "%%") {
      *result = "%";
      return true;
    }
    // Any other argument that begins with "%" names a label as "%LABEL%".
    const int length = argument.Length();
    if (length == 2 || argument.CharAt(length - 1) != '%') return false;
    // "%HERO%" is 6 long, so 4 characters from position 1 give "HERO".
    label = argument.Substring(1, std::max(0, length - 2));
  }
  // The found text is copied as it stands, so labels that name each other cannot loop.
  const TString* text = Find(label);
  if (text == nullptr) return false;
  *result = *text;
  return true;
}

// In "Hi %1%!" the escape opens at 3 and closes at 5; its content "1" is resolved and the walk
// goes on at 6.
bool TStringTable::Substitute(const TString& label, const TString& text, unsigned argCount, const TString* args,
                              TString* result) const {
  // '%' is ASCII, so a byte walk meets the same escapes as a walk by characters.
  const char* bytes = text.CStr();
  const int length = text.ByteLength();
  std::string out;
  bool ok = true;
  int at = 0;
  while (at < length) {
    if (bytes[at] != '%') {
      out += bytes[at++];
      continue;
    }
    const void* close = std::memchr(bytes + at + 1, '%', size_t(length - at - 1));
    const int contentEnd = close != nullptr ? int(static_cast<const char*>(close) - bytes) : length;
    // An unclosed escape is logged but still resolved: "100%" has empty content after its '%' and
    // comes out as "100%".
    if (close == nullptr) {
      DebugLog(TString("Non-matched percent (%) escape found in string ") + text + ", '" + label + "'");
    }
    TString piece;
    if (ResolveEscape(TString(bytes + at + 1, contentEnd - at - 1), argCount, args, &piece)) {
      out += piece.CStr();
    } else {
      // The walk goes on after a failure, so later unclosed escapes are still logged.
      ok = false;
    }
    // An unclosed escape has used up the rest of the text.
    at = contentEnd + 1;
  }
  *result = TString(out.c_str());
  return ok;
}

TString TStringTable::GetString(const TString& label, unsigned argCount, const TString* args) const {
  const TString* text = Find(label);
  TString result;
  if (text != nullptr && Substitute(label, *text, argCount, args, &result)) {
    return IsTestMode() ? MaskForTestMode(result) : result;
  }
  DebugLog(WithScriptPlace("Missing string for label '" + label + "'"));
  return kMissingText;
}

TString TStringTable::GetString5(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                 const TString& a4, const TString& a5) const {
  // All five count as given, so "%5%" resolves to nothing when a5 is empty, rather than failing.
  const TString args[] = {a1, a2, a3, a4, a5};
  return GetString(label, 5, args);
}

void TStringTable::CollectFlashVars(TQmList<TString>& out) const {
  bool anyPrefixed = false;
  for (const auto& [label, text] : entries_) {
    if (label.StartsWith("FLASH_")) {
      out.PushBack(label);
      anyPrefixed = true;
    }
  }
  // One "FLASH_" label is enough to leave out the older-style names below.
  if (anyPrefixed) return;
  for (const auto& [label, text] : entries_) {
    int first = 0;
    int second = 0;
    // One number read is enough: "flash7" and "flash12_3" match, "flashback" does not.
    if (std::sscanf(label.CStr(), "flash%2d_%2d", &first, &second) >= 1) out.PushBack(label);
  }
}

}  // namespace TS50
