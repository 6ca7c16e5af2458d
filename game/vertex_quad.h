// The corners and corner colours an item's OnVertex handler gives through "gVertexQuad". Corner and
// colour n belong to mesh vertex n - 1: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
#pragma once

#include <array>

#include "core/base/math/color.h"
#include "core/base/math/vec.h"

namespace TS50 {

struct VertexQuad {
  std::array<TVec2, 4> corners{};  // item coordinates
  std::array<TColor, 4> colors{};
};

}  // namespace TS50
