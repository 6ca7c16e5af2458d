// The normalisation cube map's rule, written out independently of the build-time tool, for tests: texel
// (i, j) of a 128-texel face holds, per component, the truncation of 127 c + 127 of the unit vector
// through the texel's centre, the outermost texels lying exactly on the cube's edges.
#pragma once

#include <cmath>
#include <cstdint>

namespace TS50::testing {

constexpr int kNormalizationFaceSize = 128;

// A8R8G8B8 with alpha 255; faces in Direct3D's order +x, -x, +y, -y, +z, -z.
inline std::uint32_t NormalizationCubeTexel(int face, int i, int j) {
  const double s = 2.0 * i / 127.0 - 1.0;
  const double t = 2.0 * j / 127.0 - 1.0;
  const double directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
  const double* d = directions[face];
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  std::uint32_t texel = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const auto value = static_cast<std::uint32_t>(127.0 * (d[c] / length) + 127.0);
    texel |= value << (16 - 8 * c);
  }
  return texel;
}

}  // namespace TS50::testing
