// Clipping to viewport, scissor rectangle and target, and clears within them.
#include <climits>
#include <optional>
#include <vector>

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

// Clear takes the scissor rectangle as set and its own rectangles as given: extreme, inverted and
// off-target edges are clipped without overflow, for the colour and the depth buffer alike.
TEST(Clipping, ClearClipsExtremeInvertedAndOutsideRectangles) {
  struct Case {
    const char* name;
    std::optional<RECT> scissor;
    std::optional<D3DRECT> rect;
    const char* expected;
  };
  const char* const kNothing = "......\n......\n......\n......\n";
  const char* const kEverything = "######\n######\n######\n######\n";
  const Case cases[] = {
      {"rectangle with right edge INT_MIN", std::nullopt, D3DRECT{1, 0, INT_MIN, 10}, kNothing},
      {"rectangle with bottom edge INT_MIN", std::nullopt, D3DRECT{0, 1, 10, INT_MIN}, kNothing},
      {"scissor with right edge INT_MIN", RECT{1, 0, INT_MIN, 10}, std::nullopt, kNothing},
      {"scissor with left edge INT_MAX", RECT{INT_MAX, 0, 3, 10}, D3DRECT{0, 0, 6, 4}, kNothing},
      {"widest rectangle", std::nullopt, D3DRECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kEverything},
      {"widest scissor", RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, D3DRECT{1, 1, 3, 2},
       "......\n.##...\n......\n......\n"},
      {"inverted rectangle", std::nullopt, D3DRECT{4, 3, 1, 1}, kNothing},
      {"inverted scissor", RECT{4, 3, 1, 1}, std::nullopt, kNothing},
      {"empty rectangle", std::nullopt, D3DRECT{2, 2, 2, 3}, kNothing},
      {"rectangle partly outside", std::nullopt, D3DRECT{-3, 2, 2, 100}, "......\n......\n##....\n##....\n"},
      {"scissor partly outside", RECT{4, -5, 50, 1}, std::nullopt, "....##\n......\n......\n......\n"},
      {"rectangle wholly outside", std::nullopt, D3DRECT{6, 0, 9, 4}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device(6, 4, D3DFMT_X8R8G8B8, {}, /*depth=*/true);
    device.Use2dStates();
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0));
    if (c.scissor) {
      device->SetScissorRect(&*c.scissor);
      device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    }
    const DWORD count = c.rect ? 1 : 0;
    const D3DRECT* rects = c.rect ? &*c.rect : nullptr;
    ASSERT_EQ(D3D_OK, device->Clear(count, rects, D3DCLEAR_TARGET, kWhite, 1.0f, 0));
    EXPECT_EQ(c.expected, CoverageMap(device.Pixels(), 6, kBlack)) << "colour";

    // Depth cleared to 0 keeps a full-target quad at depth 0.1 out; elsewhere it is drawn.
    ASSERT_EQ(D3D_OK, device->Clear(count, rects, D3DCLEAR_ZBUFFER, 0, 0.0f, 0));
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device.ClearTarget(kBlack);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-1, -1, 7, 5, kWhite)));
    EXPECT_EQ(c.expected, CoverageMap(device.Pixels(), 6, kWhite)) << "depth";
  }
}

// Drawing takes the scissor rectangle as set: extreme, inverted, empty and off-target edges clip every way
// of drawing without overflow, on one thread and on several, and an empty clip draws nothing. The
// viewport (columns 1 to 4, rows 1 and 2) lies inside the target, so a pixel drawn past the clip shows.
TEST(Clipping, DrawingKeepsToExtremeInvertedAndOutsideScissors) {
  struct Case {
    const char* name;
    RECT scissor;
    const char* expected;
  };
  const char* const kNothing = "......\n......\n......\n......\n";
  const Case cases[] = {
      {"right edge INT_MIN", RECT{1, 0, INT_MIN, 10}, kNothing},
      {"bottom edge INT_MIN", RECT{0, 1, 10, INT_MIN}, kNothing},
      {"left edge INT_MAX", RECT{INT_MAX, 0, 3, 10}, kNothing},
      {"top edge INT_MAX", RECT{0, INT_MAX, 10, 3}, kNothing},
      {"every edge INT_MIN", RECT{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, kNothing},
      {"every edge INT_MAX", RECT{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, kNothing},
      {"widest", RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "......\n.####.\n.####.\n......\n"},
      {"inverted", RECT{4, 3, 1, 1}, kNothing},
      {"empty", RECT{2, 1, 2, 3}, kNothing},
      {"partly outside", RECT{4, -5, 50, 2}, "......\n....#.\n......\n......\n"},
      {"wholly outside", RECT{6, 0, 9, 4}, kNothing},
  };
  // Each covers the whole target: an opaque rectangle, a triangle, and a horizontal line along each row
  // (the span fill of the specialised path).
  struct Shape {
    const char* name;
    D3DPRIMITIVETYPE type;
    std::vector<ScreenVertex> vertices;
  };
  const auto at = [](float x, float y) { return ScreenVertex{x, y, 0.1f, 1.0f, kWhite, 0.0f, 0.0f}; };
  Shape shapes[] = {{"rectangle", D3DPT_TRIANGLELIST, ScreenQuad(-10, -10, 20, 20, kWhite)},
                    {"triangle", D3DPT_TRIANGLELIST, {at(-10, -10), at(30, -10), at(-10, 30)}},
                    {"rows", D3DPT_LINELIST, {}}};
  for (float y : {0.0f, 1.0f, 2.0f, 3.0f}) {
    shapes[2].vertices.push_back(at(-3, y));
    shapes[2].vertices.push_back(at(9, y));
  }
  const D3DVIEWPORT9 viewport{1, 1, 4, 2, 0.0f, 1.0f};
  for (const Case& c : cases) {
    for (bool fast : kBothPaths) {
      for (UINT threads : {1u, 3u}) {
        for (const Shape& shape : shapes) {
          SCOPED_TRACE(::testing::Message() << c.name << ", " << PathName(fast) << ", " << threads << " threads, "
                                            << shape.name);
          TestDevice device(6, 4, D3DFMT_X8R8G8B8, WithThreads(threads));
          device.Prepare2d(kBlack, fast);
          ASSERT_EQ(D3D_OK, device->SetViewport(&viewport));
          ASSERT_EQ(D3D_OK, device->SetScissorRect(&c.scissor));
          device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
          const UINT primitives =
              static_cast<UINT>(shape.vertices.size() / (shape.type == D3DPT_LINELIST ? 2 : 3));
          ASSERT_EQ(D3D_OK, device.Draw(shape.type, shape.vertices, primitives));
          EXPECT_EQ(c.expected, CoverageMap(device.Pixels(), 6, kBlack));
        }
      }
    }
  }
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
