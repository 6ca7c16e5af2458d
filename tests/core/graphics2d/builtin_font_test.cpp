// The built-in font's glyphs, drawn by the rasteriser, against FreeType's rendering of the same glyphs
// of the font they were converted from, at the same size.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "tests/core/graphics2d/text_test_fixture.h"

namespace TS50 {
namespace {

constexpr const char* kSourceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixelsPerEm = 40;
constexpr int kSize = 96;
constexpr int kOriginX = 24;
constexpr int kBaseline = 64;

class BuiltinFont : public TTextFixture {
 protected:
  void SetUp() override {
    TTextFixture::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, kSourceFont, 0, &face_), 0);
    FT_Set_Pixel_Sizes(face_, 0, kPixelsPerEm);
  }
  void TearDown() override {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
    TTextFixture::TearDown();
  }

  // FreeType's coverage of the glyph (0..255), unhinted, its origin at (kOriginX, kBaseline).
  std::vector<int> FreeTypeCoverage(uint32_t code) {
    std::vector<int> coverage(kSize * kSize, 0);
    EXPECT_EQ(FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0);
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = kOriginX + face_->glyph->bitmap_left + static_cast<int>(column);
        const int y = kBaseline - face_->glyph->bitmap_top + static_cast<int>(row);
        if (x >= 0 && y >= 0 && x < kSize && y < kSize)
          coverage[static_cast<size_t>(y * kSize + x)] = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
      }
    }
    return coverage;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST_F(BuiltinFont, GlyphsMatchFreeTypeHolesIncluded) {
  const std::unique_ptr<TVecFont> font = MakeBuiltinFont();
  TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
  r.SetColorRamp(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  r.accumulate = true;
  // 100 font units per em.
  r.xScale = r.yScale = 4.0f * kPixelsPerEm / 100.0f;
  double worstMean = 0.0;
  for (int i = 0; i < font->GetGlyphCount(); ++i) {
    auto target = FilledTexture(kSize, kSize, 0u);
    r.BeginDraw(static_cast<float>(kOriginX), static_cast<float>(kBaseline), target);
    r.DrawGlyph(font->GetGlyphOutline(i), 0, 0);
    r.EndDraw();
    const std::vector<uint32_t> ours = ImagePixels(*target);
    uint32_t code = 0;
    for (uint32_t c = 0; c < 0x2200 && code == 0; ++c)
      if (font->FindGlyph(c) == i) code = c;
    const std::vector<int> reference = FreeTypeCoverage(code);
    // Over the pixels either touches: the mean difference stays within 36 of 255, and no pixel is
    // full in one and empty in the other (a filled hole or a lost stroke). Runs cover both of their end
    // quarters and 4 x 4 samples are coarser than exact areas, so glyphs made only of edge pixels (a
    // period, a bar) differ most, by about 30.
    long total = 0;
    int touched = 0;
    int opposite = 0;
    for (size_t p = 0; p < reference.size(); ++p) {
      const int alpha = static_cast<int>(ours[p] >> 24);
      if (alpha == 0 && reference[p] == 0) continue;
      ++touched;
      total += std::abs(alpha - reference[p]);
      if (std::abs(alpha - reference[p]) > 200) ++opposite;
    }
    const double mean = touched > 0 ? static_cast<double>(total) / touched : 0.0;
    worstMean = std::max(worstMean, mean);
    EXPECT_LT(mean, 36.0) << "U+" << std::hex << code;
    EXPECT_EQ(opposite, 0) << "U+" << std::hex << code;
  }
  RecordProperty("worst_mean_difference", std::to_string(worstMean));
}

}  // namespace
}  // namespace TS50
