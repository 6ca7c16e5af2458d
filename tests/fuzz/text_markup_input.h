// The input of the text_markup fuzz target: a header of layout values, then the UTF-8 markup.
#pragma once

#include <cstddef>

namespace TS50 {

// Width / 2, height / 2, flags (low five bits), font size, rotation in 1/256 turns, and a signed byte
// that gives the scroll in quarter lines and the line spacing.
inline constexpr size_t kTextLayoutHeaderBytes = 6;

}  // namespace TS50
