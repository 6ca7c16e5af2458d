#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace TS50 {

class TString;
struct TFormatDirective;

// One argument of TString::Format. The argument's static type is captured here;
// the directive that takes it decides which conversion is asked for (text,
// character, integer or floating point), so that every value reaches the C
// formatter with the length modifier of the type really passed.
class TFormatArg {
 public:
  template <class T>
  explicit TFormatArg(const T& value);

  // The argument converted for one parsed directive.
  TString Convert(const TFormatDirective& directive) const;

 private:
  enum class TKind : uint8_t {
    kSigned,
    kUnsigned,
    kFloating,
    kBool,
    kString,      // TString
    kConstText,   // const char*
    kText,        // char*
    kPointer,     // any other pointer
  };

  template <class I>
  void SetInteger(I value);

  uint32_t Character() const;
  // Integer value and whether it is 64 bits wide.
  int64_t Integer(bool* wide) const;
  double Floating(bool longDouble) const;
  TString DefaultText() const;

  TKind kind_;
  bool wide_ = false;  // a 64-bit integer
  union {
    int64_t signed_;
    uint64_t unsigned_;
    double floating_;
    bool bool_;
    const TString* string_;
    const char* text_;
    const void* pointer_;
  };
};

template <class>
inline constexpr bool kUnsupportedFormatArg = false;

template <class I>
void TFormatArg::SetInteger(I value) {
  wide_ = sizeof(I) > 4;
  if constexpr (std::is_signed_v<I>) {
    kind_ = TKind::kSigned;
    signed_ = value;
  } else {
    kind_ = TKind::kUnsigned;
    unsigned_ = value;
  }
}

template <class T>
TFormatArg::TFormatArg(const T& value) {
  // A character array (a literal or a local buffer) is read-only text.
  using D = std::conditional_t<std::is_array_v<T>, const std::remove_extent_t<T>*,
                               std::remove_cv_t<std::decay_t<T>>>;
  if constexpr (std::is_same_v<D, bool>) {
    kind_ = TKind::kBool;
    bool_ = value;
  } else if constexpr (std::is_same_v<D, TString>) {
    kind_ = TKind::kString;
    string_ = &value;
  } else if constexpr (std::is_enum_v<D>) {
    SetInteger(static_cast<std::underlying_type_t<D>>(value));
  } else if constexpr (std::is_integral_v<D>) {
    SetInteger(value);
  } else if constexpr (std::is_floating_point_v<D>) {
    kind_ = TKind::kFloating;
    floating_ = static_cast<double>(value);
  } else if constexpr (std::is_same_v<D, const char*>) {
    kind_ = TKind::kConstText;
    text_ = value;
  } else if constexpr (std::is_same_v<D, char*>) {
    kind_ = TKind::kText;
    text_ = value;
  } else if constexpr (std::is_pointer_v<D>) {
    kind_ = TKind::kPointer;
    pointer_ = const_cast<const void*>(static_cast<const volatile void*>(value));
  } else if constexpr (std::is_null_pointer_v<D>) {
    kind_ = TKind::kPointer;
    pointer_ = nullptr;
  } else {
    static_assert(kUnsupportedFormatArg<T>, "TString::Format: unsupported argument type");
  }
}

}  // namespace TS50
