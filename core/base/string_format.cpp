#include "core/base/string_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/string.h"

namespace TS50 {

enum class TFormatArgClass { kText, kCharacter, kInteger, kDouble, kLongDouble };

// A directive reduced to the parts that are safe to hand on: the C formatter
// only ever sees these, rebuilt with the length modifier of the value passed.
struct TFormatDirective {
  static constexpr int kNone = -1;
  // Wider fields are cut to this, so a typo cannot ask for gigabytes.
  static constexpr int kMaxField = 65535;

  TFormatArgClass argClass = TFormatArgClass::kText;
  char letter = 's';
  char flags[6] = {};  // each of "-+ 0#" at most once
  int width = kNone;
  int precision = kNone;

  bool HasLayout() const { return flags[0] != '\0' || width != kNone || precision != kNone; }

  // "%<flags><width>.<precision><lengthModifier><letter>".
  std::string Spec(const char* lengthModifier, char conversion, int defaultPrecision = kNone) const {
    std::string spec = "%";
    spec += flags;
    if (width != kNone) spec += std::to_string(width);
    const int shownPrecision = precision != kNone ? precision : defaultPrecision;
    if (shownPrecision != kNone) {
      spec += '.';
      spec += std::to_string(shownPrecision);
    }
    spec += lengthModifier;
    spec += conversion;
    return spec;
  }
};

namespace {

constexpr const char kConversionLetters[] = "cdieEfgGosuxXpn";

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits, saturating at kMaxField.
int ReadField(const char* format, size_t* position) {
  int value = 0;
  while (IsAsciiDigit(format[*position])) {
    value = std::min(TFormatDirective::kMaxField, value * 10 + (format[*position] - '0'));
    ++*position;
  }
  return value;
}

TFormatArgClass ClassOfLetter(char letter, bool longDouble) {
  switch (letter) {
    case 's':
      return TFormatArgClass::kText;
    case 'c':
      return TFormatArgClass::kCharacter;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
      return longDouble ? TFormatArgClass::kLongDouble : TFormatArgClass::kDouble;
    default:
      return TFormatArgClass::kInteger;
  }
}

// Parses flags, width and precision between the '%' at `start` and the
// conversion letter at `letterPos`. A '*' (a value from the argument list) is
// dropped with its field; length modifiers and anything else are dropped.
TFormatDirective ParseDirective(const char* format, size_t start, size_t letterPos) {
  TFormatDirective directive;
  directive.letter = format[letterPos];
  directive.argClass = ClassOfLetter(directive.letter, letterPos > start + 1 && format[letterPos - 1] == 'L');
  size_t i = start + 1;
  size_t flagCount = 0;
  for (; i < letterPos && strchr("-+ 0#", format[i]) != nullptr; ++i) {
    if (strchr(directive.flags, format[i]) == nullptr) directive.flags[flagCount++] = format[i];
  }
  if (i < letterPos && format[i] == '*') {
    ++i;
  } else if (i < letterPos && IsAsciiDigit(format[i])) {
    directive.width = ReadField(format, &i);
  }
  if (i < letterPos && format[i] == '.') {
    ++i;
    if (i < letterPos && format[i] == '*') {
      ++i;
    } else {
      directive.precision = ReadField(format, &i);
    }
  }
  return directive;
}

// Scan state of the typed formatter over the bytes of the format. Positions
// are byte offsets: '%', digits and conversion letters are ASCII, which never
// occur inside a multi-byte sequence.
struct TFormatState {
  size_t scanPos = 0;        // where the literal text not yet copied begins
  size_t directiveStart = 0;  // the current directive's '%'
  size_t directiveEnd = 0;    // the current directive's last byte
  int argNumber = -1;        // 1-based; -1 until assigned
  int nextArg = 1;
  TFormatDirective directive;
  std::string output;

  // Finds the next directive at or after `from`.
  bool ScanDirective(const char* format, size_t from) {
    for (size_t pos = from;;) {
      const char* percent = strchr(format + pos, '%');
      if (percent == nullptr) return false;
      const size_t at = static_cast<size_t>(percent - format);
      if (format[at + 1] == '%') {
        pos = at + 2;
        continue;
      }
      directiveStart = at;
      if (IsAsciiDigit(format[at + 1]) && format[at + 2] == '%') {
        argNumber = format[at + 1] - '0';
        directiveEnd = at + 2;
        directive = TFormatDirective();
        return true;
      }
      const size_t letter = at + 1 + strcspn(format + at + 1, kConversionLetters);
      if (format[letter] == '\0') return false;
      argNumber = -1;
      directiveEnd = letter;
      directive = ParseDirective(format, at, letter);
      return true;
    }
  }

  // Copies literal text, every "%%" becoming "%".
  void AppendLiteral(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      output += text[i];
      if (text[i] == '%' && i + 1 < length && text[i + 1] == '%') ++i;
    }
  }

  // Advances to the next directive; false when the format is done.
  bool Next(const char* format) {
    if (!ScanDirective(format, scanPos)) {
      AppendLiteral(format + scanPos, strlen(format + scanPos));
      return false;
    }
    AppendLiteral(format + scanPos, directiveStart - scanPos);
    if (argNumber == -1) argNumber = nextArg++;
    scanPos = directiveEnd + 1;
    return true;
  }
};

// A floating-point value cut toward 0 into the int range.
int32_t CutTowardZero(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace

uint32_t TFormatArg::Character() const {
  switch (kind_) {
    case TKind::kSigned:
      return static_cast<uint32_t>(signed_);
    case TKind::kUnsigned:
      return static_cast<uint32_t>(unsigned_);
    case TKind::kFloating:
      return static_cast<uint32_t>(CutTowardZero(floating_));
    case TKind::kBool:
      return bool_ ? 'T' : 'F';
    case TKind::kString:
      return string_->CharAt(0);
    case TKind::kConstText:
    case TKind::kText:
      return text_ != nullptr ? DecodeUtf8(text_) : 0;
    case TKind::kPointer:
      break;
  }
  return '#';
}

int64_t TFormatArg::Integer(bool* wide) const {
  *wide = false;
  switch (kind_) {
    case TKind::kSigned:
      *wide = wide_;
      return signed_;
    case TKind::kUnsigned:
      *wide = wide_;
      return static_cast<int64_t>(unsigned_);
    case TKind::kFloating:
      return CutTowardZero(floating_);
    case TKind::kBool:
      return bool_ ? 1 : 0;
    case TKind::kString:
      return string_->ToInt(0);
    case TKind::kConstText:
    case TKind::kText:
      *wide = true;
      return static_cast<int64_t>(Address(text_));
    case TKind::kPointer:
      break;
  }
  *wide = true;
  return static_cast<int64_t>(Address(pointer_));
}

double TFormatArg::Floating(bool longDouble) const {
  switch (kind_) {
    case TKind::kSigned:
      return static_cast<double>(signed_);
    case TKind::kUnsigned:
      return static_cast<double>(unsigned_);
    case TKind::kFloating:
      return floating_;
    case TKind::kBool:
      return bool_ ? 1.0 : 0.0;
    case TKind::kString:
      return string_->ToFloat(0);
    case TKind::kConstText:
      // A read-only text under an 'L' directive is read as a number.
      if (longDouble) return text_ != nullptr ? static_cast<float>(atof(text_)) : 0.0;
      return static_cast<double>(Address(text_));
    case TKind::kText:
      return static_cast<double>(Address(text_));
    case TKind::kPointer:
      break;
  }
  return static_cast<double>(Address(pointer_));
}

TString TFormatArg::DefaultText() const {
  switch (kind_) {
    case TKind::kSigned:
      return TString::Printf("%lld", static_cast<long long>(signed_));
    case TKind::kUnsigned:
      return TString::Printf("%llu", static_cast<unsigned long long>(unsigned_));
    case TKind::kFloating:
      return TString::Printf("%f", floating_);
    case TKind::kBool:
      return bool_ ? "[true]" : "[false]";
    case TKind::kString:
      return *string_;
    case TKind::kConstText:
    case TKind::kText:
      return text_ != nullptr ? text_ : "(null)";
    case TKind::kPointer:
      break;
  }
  if (pointer_ == nullptr) return "[null]";
  return TString::Printf("[%llx]", static_cast<unsigned long long>(Address(pointer_)));
}

TString TFormatArg::Convert(const TFormatDirective& directive) const {
  switch (directive.argClass) {
    case TFormatArgClass::kCharacter:
      return TString(Character());
    case TFormatArgClass::kText: {
      TString text = DefaultText();
      if (!directive.HasLayout()) return text;
      return TString::Printf(directive.Spec("", 's').c_str(), text.CStr());
    }
    case TFormatArgClass::kDouble:
    case TFormatArgClass::kLongDouble: {
      const double value = Floating(directive.argClass == TFormatArgClass::kLongDouble);
      return TString::Printf(directive.Spec("", directive.letter).c_str(), value);
    }
    case TFormatArgClass::kInteger:
      break;
  }
  // 'n' would store through the argument: it prints nothing.
  if (directive.letter == 'n') return {};
  bool wide = false;
  const int64_t value = Integer(&wide);
  const uint64_t bits = wide ? static_cast<uint64_t>(value) : static_cast<uint32_t>(value);
  if (directive.letter == 'p') {
    // Addresses at their full width: 16 upper-case hex digits.
    return TString::Printf(directive.Spec("ll", 'X', 16).c_str(), static_cast<unsigned long long>(bits));
  }
  const bool isSigned = directive.letter == 'd' || directive.letter == 'i';
  if (wide) {
    const std::string spec = directive.Spec("ll", directive.letter);
    return isSigned ? TString::Printf(spec.c_str(), static_cast<long long>(value))
                    : TString::Printf(spec.c_str(), static_cast<unsigned long long>(bits));
  }
  const std::string spec = directive.Spec("", directive.letter);
  return isSigned ? TString::Printf(spec.c_str(), static_cast<int>(static_cast<int32_t>(bits)))
                  : TString::Printf(spec.c_str(), static_cast<unsigned>(bits));
}

TString TString::FormatArgs(const char* format, const TFormatArg* args, int argCount) {
  if (format == nullptr) return {};
  TFormatState state;
  while (state.Next(format)) {
    if (argCount == 0) continue;
    const int number = state.argNumber;
    const TFormatArg& arg = args[(number >= 1 && number <= argCount) ? number - 1 : 0];
    const TString converted = arg.Convert(state.directive);
    state.output.append(converted.CStr(), static_cast<size_t>(converted.ByteLength()));
  }
  return TString(state.output.data(), static_cast<int>(state.output.size()));
}

}  // namespace TS50
