#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/base/string_format.h"
#include "core/base/utf8.h"

namespace TS50 {

// Option bits of searches, replacements and comparisons; OR them together.
enum TStringFlags : uint32_t {
  kNoFlags = 0,
  kIgnoreCase = 1,   // ASCII case folding
  kAll = 2,          // Replace: every match, not just the first
  kReverse = 4,      // search from the end toward the start
  kAfterMatch = 8,   // Find: the index just after the match
  kAnchored = 16,    // Find: only the start position is tried
};

constexpr TStringFlags operator|(TStringFlags a, TStringFlags b) {
  return static_cast<TStringFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

struct TStringBuffer;

// The text type of the SDK: a one-pointer handle to a shared, reference-counted,
// copy-on-write buffer of NUL-terminated UTF-8. Lengths, indexes and search
// results count code points; a negative index counts from the end; "not found"
// is -1. A null handle and an empty buffer are both the empty string.
//
// Threads: handles to one buffer may live in several threads, and any number
// of threads may read one string (even one handle) at once; reads never change
// the handle. Modifying a handle while another thread reads that same handle is
// a race, as with any object.
class TString {
 public:
  // The default start of a search: 0 forward, the last character with kReverse.
  static constexpr int kDefaultStart = -100000000;

  TString() noexcept = default;
  TString(const char* text);  // NOLINT: texts convert implicitly
  // The code point's UTF-8 form; an excluded code point (see EncodeUtf8) or 0 gives "".
  explicit TString(uint32_t codePoint);
  // `byteCount` bytes of `bytes`, stopping early at a NUL; a negative count
  // takes the whole NUL-terminated text.
  TString(const char* bytes, int byteCount);
  // `byteCount` bytes of `bytes` whole, NUL bytes included: opaque data such as a saved game.
  // ByteLength counts every byte; CStr and the character operations see the text before the first NUL.
  static TString FromBytes(const char* bytes, int byteCount);
  TString(const TString& other) noexcept;
  TString(TString&& other) noexcept;
  ~TString();

  TString& operator=(const TString& other) noexcept;
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* text);
  TString& Assign(const char* bytes, int byteCount);

  // Queries.
  const char* CStr() const;  // never null
  int ByteLength() const;
  int Length() const;
  bool IsEmpty() const;
  bool NotEmpty() const { return !IsEmpty(); }
  bool IsAscii() const;
  // Whether the text begins with the bytes of prefix (an empty prefix always matches).
  bool StartsWith(const TString& prefix) const;
  // Code point at a character index; 0 at or past the end.
  uint32_t CharAt(int index) const;
  // `index` itself when >= 0, else index + Length clamped at 0.
  int NormalizeIndex(int index) const;
  // kDefaultStart gives 0, or Length - 1 with kReverse; any other value
  // min(Length, NormalizeIndex(start)).
  int ResolveStart(int start, TStringFlags flags = kNoFlags) const;

  // -1, 0 or 1. Uses the collation library when one is installed (kIgnoreCase
  // has no effect then), else ASCII-folded or bytewise order.
  int Compare(const TString& other, TStringFlags flags = kNoFlags) const;
  // Byte-for-byte equality (consistent with std::hash<TString>).
  friend bool operator==(const TString& a, const TString& b);
  // The ordering of string-keyed maps: Compare without flags.
  friend bool operator<(const TString& a, const TString& b) { return a.Compare(b) < 0; }

  int Find(uint32_t codePoint, TStringFlags flags = kNoFlags, int start = kDefaultStart) const;
  int Find(const TString& pattern, TStringFlags flags = kNoFlags, int start = kDefaultStart) const;
  // Index of the first character at or after `start` that occurs in `set`, or -1.
  int FindFirstOf(const TString& set, int start = 0) const;
  // `count` -1 (or one reaching past the end) takes the rest; 0 or another
  // negative count gives "".
  TString Substring(int start, int count = -1) const;
  // atoi, atof and strtoul of the text from a character index; 0 for "" or an
  // index at or past the end. ToULong keeps strtoul's 32-bit results: out of
  // range gives 0xFFFFFFFF and a '-' negates in 32 bits.
  int ToInt(int index = 0) const;
  float ToFloat(int index = 0) const;
  uint32_t ToULong(int index = 0, int base = 10) const;

  // Modifying operations; each first gives a shared buffer a private copy.
  // Grows (or un-shares) the buffer to hold at least max(capacity, 16) bytes.
  void Reserve(int capacity);
  TString& operator+=(const TString& other);
  TString& operator+=(const char* text);
  // Appends a code point; 0 and excluded code points change nothing.
  TString& operator+=(uint32_t codePoint);
  // Appends `byteCount` bytes (stopping early at a NUL; negative: all of `bytes`).
  TString& Append(const char* bytes, int byteCount);
  friend TString operator+(const TString& a, const TString& b);
  friend TString operator+(const TString& a, uint32_t codePoint);

  // A negative start counts from the end; a negative count erases to the end.
  TString& Erase(int start, int count = -1);
  TString& Insert(int position, const TString& text);
  // Replaces the first match (every match with kAll) found as Find finds it.
  // An empty pattern changes nothing.
  TString& Replace(const TString& pattern, const TString& replacement,
                   TStringFlags flags = kNoFlags, int start = kDefaultStart);
  // Lowers ASCII letters; other bytes stay.
  TString& ToLower();

  // printf formatting into a new string.
  static TString Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static TString VPrintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

  // The typed formatter. Directives are printf-style ("%s", "%5.2f", "%x", ...)
  // or numbered ("%1%" is the first argument, as text). Each directive takes
  // the next argument unless numbered; the directive's letter picks text,
  // character, integer or floating-point conversion, and the argument's type
  // decides how it yields that. Booleans print "[true]"/"[false]", pointers
  // "[<hex address>]" or "[null]" as text; "%%" prints "%". '*' and 'n' are
  // ignored.
  template <class... Args>
  static TString Format(const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return FormatArgs(format, nullptr, 0);
    } else {
      const TFormatArg list[] = {TFormatArg(args)...};
      return FormatArgs(format, list, static_cast<int>(sizeof...(Args)));
    }
  }
  template <class... Args>
  static TString Format(const TString& format, const Args&... args) {
    return Format(format.CStr(), args...);
  }
  template <class... Args>
  TString& AssignFormat(const TString& format, const Args&... args) {
    return *this = Format(format.CStr(), args...);
  }

  // The non-template core of Format.
  static TString FormatArgs(const char* format, const TFormatArg* args, int argCount);

 private:
  // Byte offset of a character index (0 <= index <= Length) through the cache.
  int ByteOffsetOf(int index) const;
  // Makes the buffer private and able to hold `byteLength` + 1 bytes.
  void MakeWritable(int byteLength);
  // Replaces the handle's buffer.
  void Adopt(TStringBuffer* buffer);
  // Bytes from a character index on (empty text when out of range).
  const char* TextAt(int index) const;
  int FindText(const TString& pattern, TStringFlags flags, int start) const;
  int FindCodePoint(uint32_t codePoint, TStringFlags flags, int start) const;
  // Resets the index cache when a change at `index` invalidates it.
  void ChangedAt(int index);

  TStringBuffer* buffer_ = nullptr;
};

}  // namespace TS50

template <>
struct std::hash<TS50::TString> {
  size_t operator()(const TS50::TString& text) const noexcept;
};
