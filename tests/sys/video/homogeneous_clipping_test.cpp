// 3D clipping in homogeneous space: geometry reaching behind the eye or past the far plane is cut, not
// dropped or folded; culling follows the clip-space winding even for a triangle crossing the eye plane;
// colours interpolate perspective-correct.
#include "tests/sys/video/scene_test_support.h"

namespace TS50::video::testing {
namespace {

constexpr UINT kSize = 16;

// Camera at (0, height, 0) looking along +z with a 90-degree field of view.
void UseCamera(TestDevice& device, float height, float zn = 0.5f, float zf = 1000.0f) {
  const D3DMATRIX view = Translation(0.0f, -height, 0.0f);
  const D3DMATRIX projection = Perspective(1.0f, 1.0f, zn, zf);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

LitVertex At(float x, float y, float z, D3DCOLOR color = kWhite) { return {x, y, z, 0, 1, 0, color, 0, 0}; }

std::vector<LitVertex> Quad(const LitVertex& a, const LitVertex& b, const LitVertex& c, const LitVertex& d) {
  return {a, b, c, a, c, d};
}

// The ground y = 0 from behind the eye (z = -50) to z = zFar, far wider than the view. Seen from height
// 1 its far edge lies 1 / zFar below the horizon (NDC), that is at y = 8 (1 + 1 / zFar) on a 16-row
// target, snapped to 1/16 pixel: the rows whose centre lies on or below it (a top edge) are filled,
// entirely, and nothing else.
TEST(HomogeneousClipping, GroundReachingBehindTheEyeFillsTheRowsBelowItsFarEdge) {
  for (float zFar : {999.0f, 4.0f, 1.6f, 3.0f}) {
    SCOPED_TRACE(::testing::Message() << "far edge at z = " << zFar);
    TestDevice device(kSize, kSize);
    Use3dStates(device);
    UseCamera(device, 1.0f);
    device.ClearTarget(kBlack);
    ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST,
                              Quad(At(-1000, 0, -50), At(-1000, 0, zFar), At(1000, 0, zFar), At(1000, 0, -50)), 2));
    const double edgeRow = std::floor(16.0 * 8.0 * (1.0 + 1.0 / zFar) + 0.5) / 16.0;
    std::string expected;
    for (UINT row = 0; row < kSize; ++row) expected += std::string(kSize, row >= edgeRow ? '#' : '.') + "\n";
    EXPECT_EQ(expected, CoverageMap(device.Pixels(), kSize, kBlack));
  }
}

TEST(HomogeneousClipping, TrianglesWhollyBehindTheEyeOrBeyondTheFarPlaneDrawNothing) {
  struct Case {
    const char* name;
    float zNear, zFarCorner;
  };
  const Case cases[] = {{"behind the eye", -5.0f, -2.0f}, {"beyond the far plane", 1200.0f, 1500.0f},
                        {"between the eye and the near plane", 0.1f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device(kSize, kSize);
    Use3dStates(device);
    UseCamera(device, 0.0f);
    device.ClearTarget(kBlack);
    // Large enough to cover the whole view if it were projected through w < 0 or drawn past the far plane.
    const float s = 3.0f * std::fabs(c.zFarCorner);
    ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST,
                              {At(-s, -s, c.zNear), At(0, s, c.zFarCorner), At(s, -s, c.zNear)}, 1));
    for (std::uint32_t pixel : device.Pixels()) ASSERT_EQ(kBlack, pixel);
  }
}

// The screen winding of a sub-triangle lying wholly in front of the eye, from the test's own projection.
bool ClockwiseOnScreen(const LitVertex* v[3], float height) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = 8.0 * (1.0 + v[i]->x / v[i]->z);
    y[i] = 8.0 * (1.0 - (v[i]->y - height) / v[i]->z);
  }
  return (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) > 0.0;
}

// A ground triangle with two corners behind the eye: its visible part winds as a piece of it in front of
// the eye does, and only the matching cull mode removes it; strips alternate their winding.
TEST(HomogeneousClipping, CullingFollowsTheClipSpaceWindingAcrossTheEyePlane) {
  const LitVertex a = At(-10, 0, -5), b = At(0, 0, 50), c = At(10, 0, -5);
  // Points of the edges b-a and b-c in front of the eye.
  const LitVertex a1 = At(-10 + 10 * (54.0f / 55), 0, 49), c1 = At(10 - 10 * (54.0f / 55), 0, 49);
  for (bool reversed : {false, true}) {
    const std::vector<LitVertex> triangle = reversed ? std::vector<LitVertex>{c, b, a} : std::vector<LitVertex>{a, b, c};
    const LitVertex* piece[3] = {reversed ? &c1 : &a1, &b, reversed ? &a1 : &c1};
    const bool clockwise = ClockwiseOnScreen(piece, 1.0f);
    TestDevice device(kSize, kSize);
    Use3dStates(device, D3DCULL_NONE);
    UseCamera(device, 1.0f);
    device.ClearTarget(kBlack);
    ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST, triangle, 1));
    const std::string uncull = CoverageMap(device.Pixels(), kSize, kBlack);
    ASSERT_NE(std::string::npos, uncull.find('#'));
    for (DWORD cull : {D3DCULL_CW, D3DCULL_CCW}) {
      SCOPED_TRACE(::testing::Message() << (reversed ? "reversed, " : "") << "cull " << cull);
      device->SetRenderState(D3DRS_CULLMODE, cull);
      device.ClearTarget(kBlack);
      ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST, triangle, 1));
      const bool culled = (cull == D3DCULL_CW) == clockwise;
      const std::string empty = CoverageMap(std::vector<std::uint32_t>(kSize * kSize, kBlack), kSize, kBlack);
      EXPECT_EQ(culled ? empty : uncull, CoverageMap(device.Pixels(), kSize, kBlack));
    }
  }
}

TEST(HomogeneousClipping, StripsCrossingTheEyePlaneAlternateTheirWinding) {
  // Two strip triangles tiling a ground quad that reaches behind the eye: they wind the same way on the
  // ground, so one cull mode keeps both and the other removes both.
  const std::vector<LitVertex> strip{At(-20, 0, -10), At(-20, 0, 30), At(20, 0, -10), At(20, 0, 30)};
  TestDevice device(kSize, kSize);
  Use3dStates(device, D3DCULL_NONE);
  UseCamera(device, 1.0f);
  device.ClearTarget(kBlack);
  ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLESTRIP, strip, 2));
  const std::string uncull = CoverageMap(device.Pixels(), kSize, kBlack);
  const std::string empty = CoverageMap(std::vector<std::uint32_t>(kSize * kSize, kBlack), kSize, kBlack);
  ASSERT_NE(empty, uncull);
  std::vector<std::string> results;
  for (DWORD cull : {D3DCULL_CW, D3DCULL_CCW}) {
    device->SetRenderState(D3DRS_CULLMODE, cull);
    device.ClearTarget(kBlack);
    ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLESTRIP, strip, 2));
    results.push_back(CoverageMap(device.Pixels(), kSize, kBlack));
  }
  EXPECT_TRUE((results[0] == uncull && results[1] == empty) || (results[0] == empty && results[1] == uncull))
      << results[0] << "\n" << results[1];
}

// A floor y = -1 from z = 1 (colour 0) to z = 3 (colour 254): its 3D midpoint z = 2 lies on row 12, where
// the colour is 127; affine interpolation would put 127 on row 13.3.
TEST(HomogeneousClipping, ColoursInterpolatePerspectiveCorrect) {
  TestDevice device(kSize, kSize);
  Use3dStates(device);
  UseCamera(device, 0.0f);
  device.ClearTarget(kBlack);
  const D3DCOLOR nearColour = 0xFF000000, farColour = 0xFFFE00FE;
  ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST,
                            Quad(At(-10, -1, 1, nearColour), At(-10, -1, 3, farColour), At(10, -1, 3, farColour),
                                 At(10, -1, 1, nearColour)),
                            2));
  const std::uint32_t middle = device.Pixels()[12 * kSize + 8];
  EXPECT_NEAR(127, Red(middle), 1);
  EXPECT_NEAR(127, Blue(middle), 1);
  // Row 14 lies at z = 8 / 6 = 4/3: a sixth of the way.
  EXPECT_NEAR(254.0 / 6.0, Red(device.Pixels()[14 * kSize + 8]), 1);
}

// With clipping off (the 2D states) a triangle reaching behind the eye is not drawn at all, as before.
TEST(HomogeneousClipping, WithoutClippingAVertexBehindTheEyeDropsItsTriangle) {
  TestDevice device(kSize, kSize);
  Use3dStates(device);
  device->SetRenderState(D3DRS_CLIPPING, 0);
  UseCamera(device, 1.0f);
  device.ClearTarget(kBlack);
  ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST, {At(-10, 0, -5), At(0, 0, 50), At(10, 0, -5)}, 1));
  for (std::uint32_t pixel : device.Pixels()) EXPECT_EQ(kBlack, pixel);
}

}  // namespace
}  // namespace TS50::video::testing
