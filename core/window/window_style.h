// Typed access to a window's Lua description table, with inheritance: a key the table lacks is looked
// up in the table in the global "gCurrentDefaultStyle", then along that table's "parent" chain. The
// description's own "parent" takes no part. Lookups index as Lua does (metatables included) and read the
// values with the window script's conversions; every getter leaves the Lua stack as it found it and
// gives the default when no table in the chain has the key. A value of the wrong kind is reported with
// the description's place, window and key (description_report.h), then converted as the getter says.
// Main thread only.
#pragma once

#include <set>
#include <string>

#include "core/base/math/color.h"
#include "core/base/string.h"

namespace TS50 {

class TLuaFunction;
class TLuaObjectWrapper;
class TLuaTable;
class TScript;

class TWindowStyle {
 public:
  // The description stays the caller's; null describes nothing (every getter gives its default).
  explicit TWindowStyle(TLuaObjectWrapper* description) : description_(description) {}
  virtual ~TWindowStyle() = default;
  TWindowStyle(const TWindowStyle&) = delete;
  TWindowStyle& operator=(const TWindowStyle&) = delete;

  TLuaObjectWrapper* GetDescription() const { return description_; }

  // Lua's number conversion: a numeric string converts, other types give 0 (reported).
  double GetNumber(const TString& key, double defaultValue) const;
  // The number truncated toward zero (clamped to the int range; NaN gives 0).
  int GetInt(const TString& key, int defaultValue) const;
  // A string or a number as text; another type gives "" (reported).
  TString GetString(const TString& key, const TString& defaultValue) const;
  // Entries 1 to 4 of the value as r, g, b, a; a value that is not a table gives a zero colour (reported).
  TColor GetColor(const TString& key, const TColor& defaultValue) const;
  // False for false, true for true and a non-zero number; a string or another type gives false
  // (reported).
  bool GetBool(const TString& key, bool defaultValue) const;
  // Whether the key's value is a boolean (false when not found).
  bool IsBool(const TString& key) const;
  // New wrappers of the value, whatever its type, owned by the caller; null when not found. A value that
  // is not a table (a function) is reported.
  TLuaTable* GetTable(const TString& key) const;
  TLuaFunction* GetFunction(const TString& key) const;

  // The image the description names under the key (a name that is not empty) gave no texture: reported,
  // once per image name for the window script.
  void ReportMissingImage(const TString& key, const TString& image) const;
  // The same for a sound the description names that could not be found.
  void ReportMissingSound(const TString& key, const TString& sound) const;
  // A problem with the description's key, reported with the description's place (description_report.h).
  void ReportProblem(const TString& key, const TString& problem) const;
  // Where the description was written ("dialogs/title.lua:5"); "" when that is not known.
  TString GetPlace() const;

  // Every key this style has been asked for: what the window reading it knows.
  const std::set<std::string>& AskedKeys() const { return askedKeys_; }

 private:
  // What a getter takes (TWindowStyle::CheckValue).
  enum TValueKind : int { kNumberValue, kStringValue, kBoolValue, kTableValue, kFunctionValue };

  // Pushes the value found for key onto the script's innermost stack; false (nothing pushed) when no
  // table of the chain has it.
  bool PushValue(TScript& script, const TString& key) const;
  // Whether the value on top of the script's innermost stack is of the kind; when not, it is reported
  // with what the getter does instead.
  bool CheckValue(TScript& script, const TString& key, TValueKind kind, const char* outcome) const;

  TLuaObjectWrapper* description_;
  // A looping "parent" chain is reported once per style.
  mutable bool loopReported_ = false;
  mutable std::set<std::string> askedKeys_;
};

}  // namespace TS50
