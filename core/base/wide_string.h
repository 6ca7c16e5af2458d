#pragma once

#include <string>

#include "core/base/string.h"

namespace TS50 {

// The UTF-16 form of a TString, made only where an interface wants UTF-16.
// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subsequence.
class TWideString {
 public:
  explicit TWideString(const TString& text);

  const char16_t* CStr() const { return units_.c_str(); }  // never null, NUL-terminated
  int Length() const { return static_cast<int>(units_.size()); }  // UTF-16 units

 private:
  std::u16string units_;
};

// UTF-8 form of a NUL-terminated UTF-16 text; an unpaired surrogate becomes
// U+FFFD; a null pointer gives "".
TString WideToUtf8(const char16_t* text);

// The absolute, lexically normalised form of a path ('\\' read as '/', "." and
// ".." resolved, repeated separators merged, relative paths taken from the
// current directory; a trailing separator is kept). The file need not exist.
// "" for an empty path, an unreadable current directory, or a result that does
// not fit the system's path limit.
TString GetFullPath(const char16_t* path);
TString GetFullPath(const char* path);
TString GetFullPath(const TString& path);

}  // namespace TS50
