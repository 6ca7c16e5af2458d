/*
 * Quads are built from known corners and compared field by field with expected vertices. The plain
 * builder copies its corners, while the transforming one also rewrites the caller's array.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/render/vertex_helpers.h"

namespace TS50 {
namespace {

// Two opposite corners of the texture area; the other two mix u from one with v from the other.
const TVec2 kUnitUV[2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};

TEST(BuildQuad, CornersTakeTheirPositionsAndTextureCoordinatesInFanOrder) {
  const TVec2 corners[4] = {{1, 2}, {5, 2}, {5, 9}, {1, 9}};
  TColorVertex quad[4];
  BuildQuad(quad, corners, kUnitUV, 1.0f, 1.0f, 1.0f, 1.0f);
  const float expectedU[4] = {0.25f, 0.75f, 0.75f, 0.25f};
  const float expectedV[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(quad[k].x, corners[k].x);
    EXPECT_EQ(quad[k].y, corners[k].y);
    EXPECT_EQ(quad[k].z, 0.1f);
    EXPECT_EQ(quad[k].u, expectedU[k]);
    EXPECT_EQ(quad[k].v, expectedV[k]);
    EXPECT_EQ(quad[k].color, 0xFFFFFFFFu);
  }
}

// Every channel is x 255, truncated and held to one byte. A red of 1.5 gives 255: reducing 382 to
// its low 8 bits (126) would darken an overbright colour and is not kept.
TEST(BuildQuad, ColourBytesAreTruncatedAndClamped) {
  struct Case {
    float alpha, red, green, blue;
    uint32_t color;
  };
  // Alpha is the top byte, then red, green and blue. Green 0.5 gives 127.5, cut to 0x7F; alpha
  // 0.999 gives 254.7, cut to 0xFE. Negative and NaN channels give 0.
  const Case cases[] = {
      {1.0f, 1.0f, 0.5f, 0.0f, 0xFFFF7F00u},
      {1.5f, 0.2f, 0.2f, 0.2f, 0xFF333333u},
      {0.999f, 0.0f, 0.0f, 0.0f, 0xFE000000u},
      {1.0f, 1.5f, 0.0f, 0.0f, 0xFFFF0000u},
      {-0.5f, -1.0f, 2.0f, 0.0f, 0x0000FF00u},
      {NAN, NAN, 0.0f, 1.0f, 0x000000FFu},
  };
  const TVec2 corners[4] = {};
  for (const Case& c : cases) {
    TColorVertex quad[4];
    BuildQuad(quad, corners, kUnitUV, c.alpha, c.red, c.green, c.blue);
    EXPECT_EQ(quad[0].color, c.color) << c.alpha << " " << c.red << " " << c.green << " " << c.blue;
    EXPECT_EQ(quad[3].color, c.color);
  }
}

TEST(BuildTransformedQuad, TransformsTheCallersCornersAndAddsTheOffset) {
  // Points are row vectors: (2, 1) gives x = -1 + 10 = 9 and y = 2 + 20 = 22.
  const TMat3 transform(0, 1, 0, -1, 0, 0, 10, 20, 1);  // a quarter turn, then (10, 20)
  TColorVertex quad[4];
  TVec2 turned[4] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  BuildTransformedQuad(TVec2(-3, -4), quad, turned, kUnitUV, transform, 1.0f, 1.0f, 1.0f, 1.0f);
  // The caller's array gets the corners without the offset; only the vertices have it added. The
  // first corner is (10, 20) in the array and (7, 16) in the quad.
  const TVec2 expectedCorners[4] = {{10, 20}, {10, 22}, {9, 22}, {9, 20}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(turned[k].x, expectedCorners[k].x) << k;
    EXPECT_EQ(turned[k].y, expectedCorners[k].y) << k;
    EXPECT_EQ(quad[k].x, expectedCorners[k].x - 3) << k;
    EXPECT_EQ(quad[k].y, expectedCorners[k].y - 4) << k;
  }
}

}  // namespace
}  // namespace TS50
