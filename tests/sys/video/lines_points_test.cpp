// Lines by the diamond-exit rule and single-pixel points.
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

std::string DrawLines(const std::vector<float>& endpoints, bool lastPixel) {
  TestDevice device(8, 5);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_LASTPIXEL, lastPixel ? 1 : 0);
  std::vector<ScreenVertex> vertices;
  for (std::size_t i = 0; i + 1 < endpoints.size(); i += 2) {
    vertices.push_back({endpoints[i], endpoints[i + 1], 0.0f, 1.0f, kWhite, 0, 0});
  }
  EXPECT_EQ(D3D_OK, device.Draw(D3DPT_LINELIST, vertices, static_cast<UINT>(vertices.size() / 2)));
  return CoverageMap(device.Pixels(), 8, kBlack);
}

TEST(Lines, DiamondExitRuleLightsThePixelsALineLeaves) {
  struct Case {
    const char* name;
    std::vector<float> line;
    bool lastPixel;
    const char* expected;
  };
  const Case cases[] = {
      // Through pixel centres: the end point's pixel is not left, so it is lit only as the last pixel.
      {"centre to centre", {0, 1, 4, 1}, false, "........\n####....\n........\n........\n........\n"},
      {"centre to centre, last pixel", {0, 1, 4, 1}, true, "........\n#####...\n........\n........\n........\n"},
      {"backwards", {4, 1, 0, 1}, false, "........\n.####...\n........\n........\n........\n"},
      // From the left corner of one diamond to the left corner of another: the span the vector-font
      // rasteriser draws, lighting exactly its pixels whatever the last-pixel state.
      {"span between diamonds", {1.5f, 2, 5.5f, 2}, true, "........\n........\n..####..\n........\n........\n"},
      // Halfway between two rows the line runs along the closed lower corners of the upper row.
      {"between rows", {1.5f, 1.5f, 5.5f, 1.5f}, false, "........\n..####..\n........\n........\n........\n"},
      {"vertical", {6, 0, 6, 4}, false, "......#.\n......#.\n......#.\n......#.\n........\n"},
      {"diagonal", {0, 0, 4, 4}, false, "#.......\n.#......\n..#.....\n...#....\n........\n"},
      {"shallow", {0, 0, 7, 2}, false, "##......\n..####..\n......#.\n........\n........\n"},
      {"two lines", {0, 0, 2, 0, 5, 4, 7, 4}, false, "##......\n........\n........\n........\n.....##.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, DrawLines(c.line, c.lastPixel)) << c.name;
}

TEST(Lines, LineStripSharesItsVertices) {
  TestDevice device(5, 3);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_LASTPIXEL, 0);
  const std::vector<ScreenVertex> strip = {
      {0, 0, 0, 1, kWhite, 0, 0}, {4, 0, 0, 1, kWhite, 0, 0}, {4, 2, 0, 1, kWhite, 0, 0}};
  ASSERT_EQ(D3D_OK, device.Draw(D3DPT_LINESTRIP, strip, 2));
  EXPECT_EQ("#####\n....#\n.....\n", CoverageMap(device.Pixels(), 5, kBlack));
}

TEST(Lines, ColourIsInterpolatedAlongTheLine) {
  TestDevice device(5, 1);
  device.Prepare2d(kBlack);
  const std::vector<ScreenVertex> line = {{-0.5f, 0, 0, 1, 0xFF000000, 0, 0}, {4.5f, 0, 0, 1, 0xFFFFFFFF, 0, 0}};
  ASSERT_EQ(D3D_OK, device.Draw(D3DPT_LINELIST, line, 1));
  const std::vector<std::uint32_t> pixels = device.Pixels();
  EXPECT_EQ(0xFF1A1A1Au, pixels[0]);
  EXPECT_EQ(0xFF808080u, pixels[2]);
  EXPECT_EQ(0xFFE6E6E6u, pixels[4]);
}

TEST(Points, EachPointLightsTheOnePixelWhoseCentreItCovers) {
  struct Case {
    float x, y;
    int pixelX, pixelY;
  };
  // The pixel's square [x - 1/2, x + 1/2) x [y - 1/2, y + 1/2) includes its top and left edges; positions
  // are first snapped to 1/16 pixel.
  const Case cases[] = {
      {2.0f, 1.0f, 2, 1}, {2.49f, 1.2f, 2, 1}, {2.5f, 1.5f, 2, 1}, {1.56f, 0.56f, 2, 1}, {3.0f, 2.5f, 3, 2}};
  for (const Case& c : cases) {
    TestDevice device(5, 4);
    device.Prepare2d(kBlack);
    const std::vector<ScreenVertex> point = {{c.x, c.y, 0, 1, kWhite, 0, 0}};
    ASSERT_EQ(D3D_OK, device.Draw(D3DPT_POINTLIST, point, 1));
    const std::vector<std::uint32_t> pixels = device.Pixels();
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(i == c.pixelY * 5 + c.pixelX ? kWhite : kBlack, pixels[i]) << c.x << "," << c.y << " pixel " << i;
    }
  }
}

TEST(Lines, WireframeFillDrawsTriangleEdges) {
  TestDevice device(5, 5);
  device.Prepare2d(kBlack);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  device->SetRenderState(D3DRS_LASTPIXEL, 0);
  const std::vector<ScreenVertex> triangle = {
      {0, 0, 0, 1, kWhite, 0, 0}, {4, 0, 0, 1, kWhite, 0, 0}, {0, 4, 0, 1, kWhite, 0, 0}};
  ASSERT_EQ(D3D_OK, device.DrawTriangles(triangle));
  EXPECT_EQ("#####\n#..#.\n#.#..\n##...\n#....\n", CoverageMap(device.Pixels(), 5, kBlack));
}

}  // namespace
}  // namespace TS50::video::testing
