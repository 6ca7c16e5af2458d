#pragma once

#include <map>

#include "core/base/qmlist.h"
#include "core/base/string.h"

namespace TS50 {

// The game's localised texts: label -> text, read from spreadsheet files saved
// as XML (plain, or packed in a "ZXML" zlib container). Labels are
// case-sensitive; a later row with the same label replaces the earlier one.
// Main thread only.
//
// A "ZXML" container: "ZXML", u32 packed size, u32 unpacked size (both
// little-endian), then the zlib stream of the XML text.
class TStringTable {
 public:
  // The longest XML text a "ZXML" container may unpack to.
  static constexpr unsigned kMaxUnpackedSize = 64u << 20;

  TStringTable() = default;

  // Empties the table, then loads the file.
  bool Reload(const TString& fileName);
  // Merges one file's rows. False only when the file cannot be opened; a
  // malformed row or a bad container adds nothing (the latter is logged). A
  // text that is not well-formed XML is logged with what is wrong and where,
  // and its rows are read all the same.
  bool Load(const TString& fileName);
  // The start-up set: Reload("strings.xml"), then every file directly in the
  // user and then the common data folder whose name begins with "string" and
  // contains ".xml", in index order. True when "strings.xml" was read.
  bool LoadStartupTables();

  // The text of a label with its escapes resolved: "%n%" is argument n (an
  // argument "%LABEL%" stands for that label's text, "%%" for "%"), "%LABEL%"
  // is another label's text (not resolved again), "%%" is "%". A missing label
  // or any unresolvable escape logs and gives "#####". In test mode (the
  // setting "stringtest", read once) every character but the space becomes "x".
  TString GetString(const TString& label, unsigned argCount, const TString* args) const;
  TString GetString5(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                     const TString& a4, const TString& a5) const;

  // Appends, in table order, the labels beginning with "FLASH_"; when there is
  // none, the labels of the form "flash<one or two digits>...".
  void CollectFlashVars(TQmList<TString>& out) const;

  int Size() const { return int(entries_.size()); }
  // The stored text of a label, or null.
  const TString* Find(const TString& label) const;

  // Forgets the test-mode flag, so that the next lookup reads the setting again (tests).
  static void ResetTestMode();

 private:
  // Resolves the escapes of `text`; false when one cannot be resolved.
  bool Substitute(const TString& label, const TString& text, unsigned argCount, const TString* args,
                  TString* result) const;
  // The text an escape's content stands for; false when it cannot be resolved.
  bool ResolveEscape(const TString& content, unsigned argCount, const TString* args, TString* result) const;

  std::map<TString, TString> entries_;
};

}  // namespace TS50
