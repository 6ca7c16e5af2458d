// The vector-glyph rasteriser on the software device: calibration, coverage and colour ramps, the span
// cache, blending into textures, and hostile outlines.
#include <gtest/gtest.h>

#include <cmath>

#include "core/graphics2d/mini_vec_draw.h"
#include "tests/core/graphics2d/text_test_fixture.h"

namespace TS50 {
namespace {

class MiniVecDraw : public TTextFixture {
 protected:
  // An outline identified as glyph `id` of an imaginary font.
  static TGlyphOutline Outline(const std::vector<uint8_t>& program, uint64_t id) {
    TGlyphOutline outline;
    outline.program = program.data();
    outline.length = static_cast<int>(program.size());
    outline.kind = TGlyphOutline::kFontGlyph;
    outline.identity = id;
    return outline;
  }

  // Draws program at quarter position (x, y) into a fresh black 32 x 32 texture and returns its pixels.
  std::vector<uint32_t> DrawInto(const std::vector<uint8_t>& program, uint64_t id, int x, int y, float scale = 4.0f) {
    auto target = FilledTexture(32, 32, 0xFF000000u);
    TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
    r.xScale = r.yScale = scale;
    r.BeginDraw(0.0f, 0.0f, target);
    r.DrawGlyph(Outline(program, id), x, y);
    r.EndDraw();
    return ImagePixels(*target);
  }
};

TEST_F(MiniVecDraw, CalibrationFindsOffsetsThatLightExactlyTheSpanPixels) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  // The software device follows the exact line rule, so a test succeeds and the fallback is not used.
  EXPECT_FALSE(r.GetStartXOffset() == -0.75f && r.GetEndXOffset() == -0.75f && r.GetYOffset() == 0.25f);
  EXPECT_EQ(r.GetBatchSize(), TQmMiniVecDraw::kBatchVertices);

  // Runs cover their end quarters and a sample line counts below an edge's top: a box from quarter 8
  // to 23 across and 12 to 20 down, a quarter higher, covers exactly pixels 2..5 of rows 3 and 4. Its
  // span lines, drawn to the screen, light exactly those pixels.
  ClearScreen(0xFF000000u);
  r.SetColorRamp(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  r.xScale = r.yScale = 4.0f;
  ASSERT_TRUE(Begin2dFrame());
  r.BeginDraw(0.0f, 0.0f, nullptr);
  const auto box = TOutlineBuilder().FillColor(1).Rectangle(2, 3, 5.75f, 5).End().Bytes();
  r.DrawGlyph(Outline(box, 1), 0, -1);
  r.EndDraw();
  End2dFrame();
  ExpectScreen(TRect(2, 3, 6, 5), 0xFFFFFFFFu, 0xFF000000u);
}

TEST_F(MiniVecDraw, CoverageSelectsTheRampEntry) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  r.SetColorRamp(1, TColor(1.0f, 0.0f, 0.0f, 1.0f), 0.5f);
  r.accumulate = true;
  // Quarters 4..13 across, rows 1 and 2: pixels 1 and 2 fully covered (16), pixel 3 half (8).
  const auto box = TOutlineBuilder().FillColor(1).Rectangle(1, 1, 3.25f, 3).End().Bytes();
  auto target = FilledTexture(8, 8, 0u);
  r.xScale = r.yScale = 4.0f;
  r.BeginDraw(0.0f, 0.0f, target);
  r.DrawGlyph(Outline(box, 2), 0, -1);
  r.EndDraw();
  const std::vector<uint32_t> pixels = ImagePixels(*target);
  const int a = 127;  // 255 x 0.5
  for (const int row : {1, 2}) {
    EXPECT_EQ(pixels[row * 8 + 1], TColor32(255, 0, 0, (256 * a) >> 8).argb);
    EXPECT_EQ(pixels[row * 8 + 2], TColor32(255, 0, 0, (256 * a) >> 8).argb);
    EXPECT_EQ(pixels[row * 8 + 3], TColor32(255, 0, 0, (128 * a) >> 8).argb);
    EXPECT_EQ(pixels[row * 8 + 4], 0u);
  }
  EXPECT_EQ(pixels[0 * 8 + 1], 0u);
  EXPECT_EQ(pixels[3 * 8 + 1], 0u);
}

TEST_F(MiniVecDraw, CachedGlyphReplaysTheSamePixelsAndTakesNewColours) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  const auto shape = TOutlineBuilder().FillColor(1).MoveTo(0, 0).CurveTo(3, -4, 6, 0).LineTo(3, 2).LineTo(0, 0).End().Bytes();
  r.SetColorRamp(1, TColor(0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
  const std::vector<uint32_t> first = DrawInto(shape, 4, 8, 40);
  ASSERT_EQ(r.GetCachedGlyphCount(), 1u);
  // The same key at a position whole pixels away: the same pixels shifted.
  const std::vector<uint32_t> moved = DrawInto(shape, 4, 8 + 4 * 3, 40 + 4 * 2);
  EXPECT_EQ(r.GetCachedGlyphCount(), 1u);
  for (int y = 0; y + 2 < 32; ++y)
    for (int x = 0; x + 3 < 32; ++x) ASSERT_EQ(first[y * 32 + x], moved[(y + 2) * 32 + x + 3]) << x << "," << y;
  // Another quarter-pixel phase is another entry.
  DrawInto(shape, 4, 9, 40);
  EXPECT_EQ(r.GetCachedGlyphCount(), 2u);
  // A new ramp recolours the replayed spans.
  r.SetColorRamp(1, TColor(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
  const std::vector<uint32_t> blue = DrawInto(shape, 4, 8, 40);
  for (size_t i = 0; i < first.size(); ++i) {
    const TColor32 before(first[i]);
    const TColor32 after(blue[i]);
    ASSERT_EQ(before.Green(), after.Blue()) << i;
    ASSERT_EQ(after.Green(), 0) << i;
  }
}

TEST_F(MiniVecDraw, SpansReachingPastTheTargetAreClipped) {
  // A box far wider than the texture and one reaching past the coverage cells both draw inside.
  TQmMiniVecDraw::GetInstance()->SetColorRamp(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  const auto wide = TOutlineBuilder().FillColor(1).Rectangle(-100, 1, 100, 3).End().Bytes();
  const std::vector<uint32_t> pixels = DrawInto(wide, 5, 0, 0);
  EXPECT_EQ(pixels[2 * 32 + 0], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[2 * 32 + 31], 0xFFFFFFFFu);
  const auto far = TOutlineBuilder().FillColor(1).Rectangle(0, 1, 250, 3).End().Bytes();
  // 250 units at 32 quarter pixels each run 2000 pixels, past the 1600 columns kept either side.
  const std::vector<uint32_t> clipped = DrawInto(far, 6, 0, 0, 32.0f);
  EXPECT_EQ(clipped[12 * 32 + 31], 0xFFFFFFFFu);
}

TEST_F(MiniVecDraw, GlyphsCutByTheTargetDrawTheirVisiblePixelsAndAreNotCached) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  r.SetColorRamp(1, TColor(0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
  r.SetColorRamp(255, TColor(1.0f, 0.0f, 1.0f, 1.0f), 0.5f);
  r.strokeWidths[0] = 1.5f;
  // A filled, stroked curve about 14 x 19 pixels, wholly inside at (10, 15) pixels plus a quarter.
  const auto shape =
      TOutlineBuilder().FillColor(1).MoveTo(0, 0).CurveTo(6, -10, 12, 0).LineTo(5, 8).LineTo(0, 0).End().Bytes();
  const std::vector<uint32_t> inside = DrawInto(shape, 12, 41, 61);
  ASSERT_EQ(r.GetCachedGlyphCount(), 1u);
  // Moved whole pixels past each edge, and past two corners.
  const struct {
    int dx, dy;
  } moves[] = {{-14, 0}, {0, -17}, {16, 0}, {0, 12}, {-12, -20}, {19, 13}};
  for (const auto& move : moves) {
    r.ClearCache();
    const std::vector<uint32_t> cut = DrawInto(shape, 12, 41 + 4 * move.dx, 61 + 4 * move.dy);
    EXPECT_EQ(r.GetCachedGlyphCount(), 0u) << move.dx << "," << move.dy;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int fromX = x - move.dx;
        const int fromY = y - move.dy;
        const bool fromInside = fromX >= 0 && fromX < 32 && fromY >= 0 && fromY < 32;
        ASSERT_EQ(cut[y * 32 + x], fromInside ? inside[fromY * 32 + fromX] : 0xFF000000u)
            << x << "," << y << " moved " << move.dx << "," << move.dy;
      }
    }
  }
  r.strokeWidths[0] = 0.0f;
}

TEST_F(MiniVecDraw, AHugePenCoversJustTheTarget) {
  // A pen 65536 pixels wide round the path of a small unfilled box: every pixel of the texture and
  // of the screen is fully covered, and the work stays with their rows and columns.
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  r.SetColorRamp(255, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  r.strokeWidths[0] = 65536.0f;
  const auto box = TOutlineBuilder().Rectangle(0, 0, 4, 4).End().Bytes();
  for (const uint32_t pixel : DrawInto(box, 13, 40, 40)) ASSERT_EQ(pixel, 0xFFFFFFFFu);
  EXPECT_EQ(r.GetCachedGlyphCount(), 0u);

  ClearScreen(0xFF000000u);
  ASSERT_TRUE(Begin2dFrame());
  r.BeginDraw(0.0f, 0.0f, nullptr);
  r.DrawGlyph(Outline(box, 13), 40, 40);
  r.EndDraw();
  End2dFrame();
  ExpectScreen(TRect(0, 0, 1 << 20, 1 << 20), 0xFFFFFFFFu, 0u);
  r.strokeWidths[0] = 0.0f;
}

TEST_F(MiniVecDraw, HostileOutlinesAndScalesDrawNothingOrWrongButStayInBounds) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  TOutlineBuilder many;
  for (int i = 0; i < 40; ++i) many.NewFillGroup().DefineColor(1, 2, 3).FillColor(200).Rectangle(0, 0, 5, 5);
  for (int i = 0; i < 300; ++i) many.DefineColor(9, 9, 9);
  many.FillColor(250);
  // Many overlapping edges in one place pile coverage far past 16.
  for (int i = 0; i < 100; ++i) many.Rectangle(1, 1, 2, 2);
  many.End();
  DrawInto(many.Bytes(), 7, 0, 0);
  const auto box = TOutlineBuilder().FillColor(1).Rectangle(0, 0, 4, 4).End().Bytes();
  for (const float scale : {0.0f, -1.0f, INFINITY, NAN}) {
    const std::vector<uint32_t> pixels = DrawInto(box, 8, 0, 0, scale);
    for (const uint32_t pixel : pixels) ASSERT_EQ(pixel, 0xFF000000u) << scale;
  }
  // Rotated far past the bucket rows.
  r.rotationCos = 0.0f;
  r.rotationSin = 1.0f;
  const auto tall = TOutlineBuilder().FillColor(1).Rectangle(-250, -2, 250, 2).End().Bytes();
  DrawInto(tall, 9, 0, 0, 1.0f);
  r.rotationCos = 1.0f;
  r.rotationSin = 0.0f;
}

TEST_F(MiniVecDraw, BlendModesIntoATarget) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  // Exactly pixel (1, 1), fully covered: the span takes the colour at alpha 127 (255 x 0.5).
  const auto box = TOutlineBuilder().FillColor(1).Rectangle(0, 0, 0.75f, 1).End().Bytes();
  struct {
    bool accumulate, replace;
    float alphaScale;
    uint32_t expected;
  } cases[] = {
      // Normal: colour mixed by alpha, destination alpha kept.
      {false, false, 0.5f, 0xC87F0000u},
      // Accumulate: alphas add up to 255 at most, colours weighted by alpha; alpha 0 changes nothing.
      {true, false, 0.5f, 0xFF000000u | (255u * 127 / 327) << 16},
      {true, false, 0.0f, 0xC8000000u},
      // Replace: the span colour, alpha included.
      {false, true, 0.5f, 0x7FFF0000u},
  };
  for (const auto& c : cases) {
    r.accumulate = c.accumulate;
    r.replace = c.replace;
    r.SetColorRamp(1, TColor(1.0f, 0.0f, 0.0f, 1.0f), c.alphaScale);
    auto target = FilledTexture(4, 4, 0xC8000000u);
    r.xScale = r.yScale = 4.0f;
    r.BeginDraw(1.0f, 1.0f, target);
    r.DrawGlyph(Outline(box, 10), 0, -1);
    r.EndDraw();
    const std::vector<uint32_t> pixels = ImagePixels(*target);
    EXPECT_EQ(pixels[1 * 4 + 1], c.expected) << c.accumulate << c.replace << c.alphaScale;
    EXPECT_EQ(pixels[1 * 4 + 2], 0xC8000000u);
    EXPECT_EQ(pixels[2 * 4 + 1], 0xC8000000u);
  }
}

TEST_F(MiniVecDraw, BeginDrawSplitsTheOriginIntoPixelsAndQuarters) {
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  r.SetColorRamp(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  r.accumulate = true;
  auto target = FilledTexture(8, 8, 0u);
  r.xScale = r.yScale = 4.0f;
  // Pixel 1 and quarter 2 (6.8 quarters cut to 6) across, pixel 2 and quarter 2 down.
  r.BeginDraw(1.7f, 2.6f, target);
  const auto box = TOutlineBuilder().FillColor(1).Rectangle(0, 0, 2, 2).End().Bytes();
  r.DrawGlyph(Outline(box, 11), 0, 0);
  r.EndDraw();
  const std::vector<uint32_t> pixels = ImagePixels(*target);
  // Quarters 6..14 across (pixel 1 gets 2, pixel 2 all 4, pixel 3 gets 3 per sample line); sample
  // lines 11..18 down (row 2 gets 1, row 3 all 4, row 4 gets 3).
  const auto alpha = [&pixels](int x, int y) { return TColor32(pixels[y * 8 + x]).Alpha(); };
  const auto expected = [](int coverage) { return (16 * coverage * 255) >> 8; };
  EXPECT_EQ(alpha(2, 3), expected(16));
  EXPECT_EQ(alpha(1, 3), expected(8));
  EXPECT_EQ(alpha(3, 3), expected(12));
  EXPECT_EQ(alpha(2, 2), expected(4));
  EXPECT_EQ(alpha(1, 2), expected(2));
  EXPECT_EQ(alpha(3, 4), expected(9));
  EXPECT_EQ(alpha(0, 3), 0);
}

}  // namespace
}  // namespace TS50
