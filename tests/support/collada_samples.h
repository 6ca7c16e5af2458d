// Whole Collada documents for tests and fuzz seeds, made with the Collada writer.
#pragma once

#include <string>
#include <vector>

#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"
#include "tests/support/collada_writer.h"

namespace TS50 {

// The two-bone strip (AddTwoBoneSkinnedStrip) as the visual scene "Scene": node "bone0" (sid bone0,
// at the origin) with child "bone1" (sid bone1, 1 along x), and node "stripNode" instancing the skin
// with skeleton "#bone0" and a lambert effect through material "stripMaterialId". One animation
// library holds two keys of bone1, both at (1, 1, 0) unturned. `posed` is where the strip's vertices
// go under that pose.
struct TDaeAnimatedStrip {
  std::vector<TVec3> bind;
  std::vector<TVec3> posed;
};
TDaeAnimatedStrip AddAnimatedStripScene(TColladaWriter& writer);

// A geometry "shapes" whose primitives use every input the reader reads: normals, texture
// coordinates of two sets, RGB and RGBA colours, shared offsets, several strips, fans and line strips;
// instanced by the visual scene "Shapes".
void AddPrimitiveSampler(TColladaWriter& writer);

}  // namespace TS50
