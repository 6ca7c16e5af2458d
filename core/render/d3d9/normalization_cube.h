// The six faces of the normalisation cube map the toon-shading path samples: 128 x 128 RGB PNGs made at
// build time by tools/make_normalization_cube.cpp and compiled in.
#pragma once

namespace TS50 {

struct TEmbeddedImage {
  const char* name;
  const unsigned char* bytes;
  unsigned size;
};

// In Direct3D's face order: +x, -x, +y, -y, +z, -z.
extern const TEmbeddedImage kNormalizationCubeFaces[6];

// Registers the six images as memory files under their names.
void RegisterNormalizationCubeImages();

}  // namespace TS50
