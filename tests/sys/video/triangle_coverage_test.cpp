// Which pixels triangles cover: pixel centres on integers, the top-left fill rule, culling, and the 2D
// sprite mapping through the renderer's projection.
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

std::string Map(TestDevice& device, UINT width) { return CoverageMap(device.Pixels(), width, kBlack); }

// Corners exactly on pixel centres: the left and top edges include their centres, right and bottom not.
// Corners between centres: the centres inside are covered. Both quads cover the same pixels.
TEST(TriangleCoverage, QuadsCoverTheirTopLeftEdgesAndTheCentresInside) {
  struct Case {
    const char* name;
    float left, top, right, bottom;
  };
  const Case cases[] = {{"on pixel centres", 1.0f, 1.0f, 4.0f, 3.0f}, {"between pixel centres", 0.5f, 0.5f, 3.5f, 2.5f}};
  for (const Case& c : cases) {
    for (bool fast : kBothPaths) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << PathName(fast));
      TestDevice device(6, 5);
      device.Prepare2d(kBlack, fast);
      ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(c.left, c.top, c.right, c.bottom, kWhite)));
      EXPECT_EQ(
          "......\n"
          ".###..\n"
          ".###..\n"
          "......\n"
          "......\n",
          Map(device, 6));
    }
  }
}

// Triangles that share edges through pixel centres must cover each centre exactly once: with additive
// blending a pixel covered twice would come out brighter.
TEST(TriangleCoverage, SharedEdgesCoverEachPixelOnce) {
  TestDevice device(8, 8);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  const D3DCOLOR grey = 0xFF404040;
  // A fan around the centre of pixel (4, 4) with spokes through pixel centres.
  const ScreenVertex centre{4.0f, 4.0f, 0.0f, 1.0f, grey, 0, 0};
  const float ring[][2] = {{0, 0}, {4, 0}, {8, 0}, {8, 4}, {8, 8}, {4, 8}, {0, 8}, {0, 4}, {0, 0}};
  std::vector<ScreenVertex> fan{centre};
  for (const auto& point : ring) fan.push_back({point[0], point[1], 0.0f, 1.0f, grey, 0, 0});
  ASSERT_EQ(D3D_OK, device.Draw(D3DPT_TRIANGLEFAN, fan, 8));
  for (std::uint32_t pixel : device.Pixels()) EXPECT_EQ(0xFF404040u, pixel);
}

TEST(TriangleCoverage, CullModesFollowScreenWinding) {
  struct Case {
    DWORD cull;
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
  };
  const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  // Clockwise as seen on the screen, where y grows downwards.
  const std::vector<ScreenVertex> clockwise = {
      {0, 0, 0, 1, kWhite, 0, 0}, {4, 0, 0, 1, kWhite, 0, 0}, {0, 4, 0, 1, kWhite, 0, 0}};
  const std::vector<ScreenVertex> counterClockwise = {clockwise[0], clockwise[2], clockwise[1]};
  for (const Case& c : cases) {
    for (bool clockwiseTriangle : {true, false}) {
      TestDevice device(4, 4);
      device.Prepare2d(kBlack);
      device->SetRenderState(D3DRS_CULLMODE, c.cull);
      device.DrawTriangles(clockwiseTriangle ? clockwise : counterClockwise);
      const bool drawn = device.Pixels()[0] == kWhite;
      EXPECT_EQ(clockwiseTriangle ? c.clockwiseDrawn : c.counterClockwiseDrawn, drawn)
          << "cull " << c.cull << (clockwiseTriangle ? " clockwise" : " counter-clockwise");
    }
  }
}

TEST(TriangleCoverage, StripAlternatesWindingForCulling) {
  TestDevice device(6, 2);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  // A zigzag strip whose triangles all face the same way once every second one's order is flipped; the
  // first is counter-clockwise, so clockwise culling keeps all four.
  const std::vector<ScreenVertex> strip = {{0, 0, 0, 1, kWhite, 0, 0}, {0, 2, 0, 1, kWhite, 0, 0},
                                           {2, 0, 0, 1, kWhite, 0, 0}, {2, 2, 0, 1, kWhite, 0, 0},
                                           {4, 0, 0, 1, kWhite, 0, 0}, {4, 2, 0, 1, kWhite, 0, 0}};
  ASSERT_EQ(D3D_OK, device.Draw(D3DPT_TRIANGLESTRIP, strip, 4));
  EXPECT_EQ("####..\n####..\n", Map(device, 6));
  device.ClearTarget(kBlack);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  ASSERT_EQ(D3D_OK, device.Draw(D3DPT_TRIANGLESTRIP, strip, 4));
  EXPECT_EQ("......\n......\n", Map(device, 6));
}

// Sprites go through the renderer's 2D projection: a quad from logical (x, y) of size w x h covers
// exactly pixels x .. x + w - 1 and y .. y + h - 1.
TEST(TriangleCoverage, SpriteThroughProjectionCoversItsLogicalPixels) {
  for (bool fast : kBothPaths) {
    TestDevice device(8, 6);
    device->SetFastPathsEnabled(fast);
    device.Use2dStates();
    device.Use2dProjection(8, 6);
    device.ClearTarget(kBlack);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(SpriteQuad(2, 1, 6, 4, kWhite)));
    EXPECT_EQ(
        "........\n"
        "..####..\n"
        "..####..\n"
        "..####..\n"
        "........\n"
        "........\n",
        Map(device, 8))
        << PathName(fast);
  }
}

TEST(TriangleCoverage, GouraudInterpolatesColoursAtPixelCentres) {
  TestDevice device(5, 1);
  device.Prepare2d(kBlack);
  // Black on the left edge, white on the right: pixel centres sit at 0.1, 0.3, ... 0.9 of the way.
  const ScreenVertex corners[4] = {{-0.5f, -0.5f, 0, 1, 0xFF000000, 0, 0},
                                   {4.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {4.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {-0.5f, 0.5f, 0, 1, 0xFF000000, 0, 0}};
  ASSERT_EQ(D3D_OK, device.DrawTriangles(QuadTriangles(corners)));
  // 25.5, 76.5, ... round up.
  const std::uint32_t expected[] = {0xFF1A1A1A, 0xFF4D4D4D, 0xFF808080, 0xFFB3B3B3, 0xFFE6E6E6};
  const std::vector<std::uint32_t> pixels = device.Pixels();
  for (int x = 0; x < 5; ++x) EXPECT_EQ(expected[x], pixels[x]) << "x " << x;
}

TEST(TriangleCoverage, FlatShadingTakesTheFirstVertexColour) {
  TestDevice device(4, 4);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  const std::vector<ScreenVertex> triangle = {
      {0, 0, 0, 1, 0xFFFF0000, 0, 0}, {4, 0, 0, 1, 0xFF00FF00, 0, 0}, {0, 4, 0, 1, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(D3D_OK, device.DrawTriangles(triangle));
  const std::vector<std::uint32_t> pixels = device.Pixels();
  EXPECT_EQ("####\n###.\n##..\n#...\n", CoverageMap(pixels, 4, kBlack));
  for (std::uint32_t pixel : pixels) EXPECT_TRUE(pixel == kBlack || pixel == 0xFFFF0000u);
}

}  // namespace
}  // namespace TS50::video::testing
