/*
 * Converts text between UTF-8 and UTF-16 and normalises paths. The UTF-8 to UTF-16 direction
 * validates byte by byte through DecodeNext, while the way back pairs surrogates and encodes with
 * AppendUtf8; both replace what is ill-formed with U+FFFD instead of failing. The GetFullPath
 * overloads all end in the const char* one, which works purely on the text of the path and asks
 * the system only for the current directory.
 */
#include "core/base/wide_string.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace TS50 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `at` and advances past it. Ill-formed input yields
// U+FFFD for its maximal subpart (the lead byte and the continuation bytes that
// were still acceptable), as the Unicode standard recommends.
char32_t DecodeNext(const unsigned char* text, size_t length, size_t* at) {
  const unsigned char lead = text[(*at)++];
  if (lead < 0x80) return lead;
  int trailing = 0;
  char32_t value = 0;
  // These bounds apply to the first continuation byte only. Some lead bytes narrow them, and the
  // loop widens them again after that byte.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < trailing; ++i) {
    if (*at >= length) return kReplacement;
    const unsigned char next = text[*at];
    // The offending byte is not consumed, so the next call reads it as a lead byte: E2 82 41 gives
    // U+FFFD and then 'A'.
    if (next < low || next > high) return kReplacement;
    value = (value << 6) | (next & 0x3F);
    ++*at;
    low = 0x80;
    high = 0xBF;
  }
  return value;
}

void AppendUtf8(char32_t codePoint, std::string* out) {
  if (codePoint < 0x80) {
    out->push_back(char(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(char(0xC0 | (codePoint >> 6)));
    out->push_back(char(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(char(0xE0 | (codePoint >> 12)));
    out->push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(char(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (codePoint >> 18)));
    out->push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(char(0x80 | (codePoint & 0x3F)));
  }
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

TWideString::TWideString(const TString& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
  const size_t length = size_t(text.ByteLength());
  // Enough for any input: a code point that needs two units takes four bytes, and every other unit
  // uses up at least one byte.
  units_.reserve(length);
  size_t at = 0;
  while (at < length) {
    const char32_t codePoint = DecodeNext(bytes, length, &at);
    if (codePoint >= 0x10000) {
      // A surrogate pair carries the 20 bits above 0x10000. For U+1F600 the rest is 0xF600, whose
      // upper ten bits give D83D and lower ten bits DE00.
      units_.push_back(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
      units_.push_back(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
      units_.push_back(char16_t(codePoint));
    }
  }
}

TString WideToUtf8(const char16_t* text) {
  if (text == nullptr) return TString();
  std::string out;
  for (size_t at = 0; text[at] != 0; ++at) {
    const char16_t unit = text[at];
    char32_t codePoint = unit;
    // Looking one unit ahead stays inside the text, because this unit is not the terminator; at
    // worst the next one is.
    if (unit >= 0xD800 && unit <= 0xDBFF && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      codePoint = kReplacement;
    }
    AppendUtf8(codePoint, &out);
  }
  return TString(out.c_str(), int(out.size()));
}

TString GetFullPath(const char16_t* path) {
  return GetFullPath(WideToUtf8(path));
}

TString GetFullPath(const TString& path) {
  return GetFullPath(path.CStr());
}

TString GetFullPath(const char* path) {
  if (path == nullptr || path[0] == 0) return TString();
  std::string input = path;
  if (!IsSeparator(input[0])) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return TString();
    input = std::string(cwd) + "/" + input;
  }
  // Noted before splitting, since the parts no longer show whether the input ended in a separator.
  const bool trailingSeparator = IsSeparator(input.back());

  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes input.size() so that the empty part after a final separator is visited too;
  // it is then dropped like other empty parts. "/a/./b/../c/" leaves a and c, giving "/a/c/".
  while (start <= input.size()) {
    size_t end = start;
    while (end < input.size() && !IsSeparator(input[end])) ++end;
    const std::string part = input.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to remove and is ignored, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }

  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty() || trailingSeparator) full += "/";
  // The extra one is for the terminating NUL, which counts towards PATH_MAX.
  if (full.size() + 1 > size_t(PATH_MAX)) return TString();
  return TString(full.c_str(), int(full.size()));
}

}  // namespace TS50
