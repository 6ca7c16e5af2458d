// Clipping to viewport, scissor rectangle and target, and clears within them.
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

TEST(Clipping, ScissorRectangleLimitsDrawingWhenEnabled) {
  for (bool fast : kBothPaths) {
    SCOPED_TRACE(PathName(fast));
    TestDevice device(6, 4);
    device.Prepare2d(kBlack, fast);
    const RECT scissor{1, 1, 4, 3};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-10, -10, 20, 20, kWhite)));
    EXPECT_EQ("......\n.###..\n.###..\n......\n", CoverageMap(device.Pixels(), 6, kBlack));
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-10, -10, 20, 20, kWhite)));
    EXPECT_EQ("######\n######\n######\n######\n", CoverageMap(device.Pixels(), 6, kBlack));
  }
}

// Sprites are placed relative to the viewport: the 2D projection maps logical (0, 0) to the viewport's
// top-left pixel, and nothing outside the viewport is touched. A viewport reaching past the target is
// clipped to it but kept as set.
TEST(Clipping, ViewportsOffsetAndClipSprites) {
  struct Case {
    const char* name;
    UINT width, height;
    D3DVIEWPORT9 viewport;
    const char* expected;
  };
  const Case cases[] = {
      {"inside the target", 8, 6, {2, 1, 4, 3, 0.0f, 1.0f},
       "........\n"
       "........\n"
       "...###..\n"
       "...###..\n"
       "........\n"
       "........\n"},
      // Reaches 7 pixels past the right, 8 past the bottom.
      {"partly off the target", 6, 4, {3, 2, 10, 10, 0.0f, 1.0f},
       "......\n"
       "......\n"
       "......\n"
       "....##\n"},
  };
  for (const Case& c : cases) {
    for (bool fast : kBothPaths) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << PathName(fast));
      TestDevice device(c.width, c.height);
      device.Prepare2d(kBlack, fast);
      ASSERT_EQ(D3D_OK, device->SetViewport(&c.viewport));
      device.Use2dProjection(static_cast<float>(c.viewport.Width), static_cast<float>(c.viewport.Height));
      ASSERT_EQ(D3D_OK, device.DrawTriangles(SpriteQuad(1, 1, 10, 10, kWhite)));
      EXPECT_EQ(c.expected, CoverageMap(device.Pixels(), c.width, kBlack));
      D3DVIEWPORT9 readBack;
      device->GetViewport(&readBack);
      EXPECT_EQ(c.viewport.Width, readBack.Width);
    }
  }
}

TEST(Clipping, PretransformedVerticesStayInTargetCoordinatesButAreClippedToTheViewport) {
  TestDevice device(6, 4);
  device.Prepare2d(kBlack);
  const D3DVIEWPORT9 viewport{2, 0, 3, 4, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0.5f, 0.5f, 3.5f, 1.5f, kWhite)));
  EXPECT_EQ("......\n..##..\n......\n......\n", CoverageMap(device.Pixels(), 6, kBlack));
}

TEST(Clipping, ClearFillsViewportRectanglesAndScissor) {
  TestDevice device(6, 4);
  device.ClearTarget(kBlack);
  const D3DVIEWPORT9 viewport{1, 1, 4, 3, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  const D3DRECT rects[2] = {{0, 0, 2, 2}, {4, 3, 9, 9}};
  ASSERT_EQ(D3D_OK, device->Clear(2, rects, D3DCLEAR_TARGET, kWhite, 1.0f, 0));
  EXPECT_EQ("......\n.#....\n......\n....#.\n", CoverageMap(device.Pixels(), 6, kBlack));

  device.ClearTarget(kBlack);  // still the viewport
  EXPECT_EQ(kBlack, device.Pixels()[1 * 6 + 1]);
  const RECT scissor{2, 0, 3, 4};
  device->SetScissorRect(&scissor);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0));
  EXPECT_EQ("......\n..#...\n..#...\n..#...\n", CoverageMap(device.Pixels(), 6, kBlack));
}

TEST(Clipping, ClearRejectsInconsistentArguments) {
  TestDevice device(2, 2);
  const D3DRECT rect{0, 0, 1, 1};
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, 0, 0, 1.0f, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));  // no depth buffer
}

}  // namespace
}  // namespace TS50::video::testing
