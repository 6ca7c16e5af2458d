// Parsing ".mvec" fonts: lookups and metrics, the built-in font, and corrupt files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/graphics2d/font_map.h"
#include "core/graphics2d/vec_font.h"
#include "tests/support/log_capture.h"
#include "tests/support/mvec_writer.h"

namespace TS50 {
namespace {

// Feeds small font images to TVecFont and compares its lookups, metrics and outlines with the
// numbers the glyphs were written with. TMvecWriter builds each image as a string, Bytes() turns
// it into the byte vector the constructor takes, and the queries then go by glyph index. Codes are
// added in rising order, so an index is also the glyph's place among the Add calls. A rejected
// image shows as a font without glyphs and one line in the log, counted by CountLines.
std::vector<uint8_t> Bytes(const std::string& image) { return std::vector<uint8_t>(image.begin(), image.end()); }

// Counts matching lines, not matches: a line that holds the text twice still adds one.
int CountLines(const TLogCapture& log, const std::string& text) {
  int count = 0;
  for (const std::string& line : log.Texts()) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

TEST(VecFont, LooksUpCodesAndReadsMetrics) {
  TMvecWriter writer;
  // The numbers are left, top, right, bottom and advance, with y growing downwards: 'g' runs from
  // 3 to 30 across, from 40 above the baseline to 20 below it, and advances 34.
  writer.AddBox('A', 2, -60, 40, 0, 44).AddBox('W', 1, -60, 50, 0, 52).AddBox('g', 3, -40, 30, 20, 34);
  writer.AddBox(0x2030, 0, -90, 80, 0, 90);  // taller than the padded line box
  const TVecFont font(Bytes(writer.Build()));
  ASSERT_EQ(font.GetGlyphCount(), 4);
  EXPECT_EQ(font.FindGlyph('A'), 0);
  EXPECT_EQ(font.FindGlyph(0x2030), 3);
  EXPECT_EQ(font.FindGlyph(0x2031), -1);
  EXPECT_EQ(font.FindGlyph('B'), -1);
  EXPECT_FLOAT_EQ(font.GetAscent(), 60.0f);
  EXPECT_FLOAT_EQ(font.GetDescent(), 20.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphAdvance(1), 52.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphLeft(2), 3.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphRight(2), 30.0f);
  // An index past the last glyph or below zero is answered with a neutral value: advance 0, an
  // invalid outline, scale 1.
  EXPECT_FLOAT_EQ(font.GetGlyphAdvance(9), 0.0f);
  EXPECT_FALSE(font.GetGlyphOutline(-1).IsValid());
  // Padding is 0.15 and 0.05 of the whole line box, of which ascent plus descent fill 0.8.
  EXPECT_FLOAT_EQ(font.GetLinePadding(true), 15.0f);
  EXPECT_FLOAT_EQ(font.GetLinePadding(false), 5.0f);
  // 90 above the baseline against 60 + 15: the glyph is scaled down to fit.
  EXPECT_FLOAT_EQ(font.GetGlyphScale(3), 75.0f / 90.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(0), 1.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(7), 1.0f);
}

TEST(VecFont, DescentLeavesOutTheUnderscoreAndCodesAbove127) {
  TMvecWriter writer;
  writer.AddBox('W', 0, -50, 40, 0, 40).AddBox('_', 0, 0, 40, 30, 40).AddBox(0xE7, 0, -30, 40, 25, 40);
  const TVecFont font(Bytes(writer.Build()));
  // The underscore reaches 30 below the baseline and 0xE7 reaches 25, yet neither counts, which
  // leaves the 0 of 'W'.
  EXPECT_FLOAT_EQ(font.GetDescent(), 0.0f);
}

TEST(VecFont, BuiltinFontCoversItsRanges) {
  const std::unique_ptr<TVecFont> font = MakeBuiltinFont();
  EXPECT_GT(font->GetGlyphCount(), 500);
  for (const uint32_t code : {0x20u, 0x41u, 0x7Eu, 0xC7u, 0x17Fu, 0x2030u, 0x20ACu, 0x2122u, 0x2153u})
    EXPECT_GE(font->FindGlyph(code), 0) << std::hex << code;
  EXPECT_EQ(font->FindGlyph(0x400), -1);
  // About 100 units per em: W's top gives the ascent.
  EXPECT_GT(font->GetAscent(), 60.0f);
  EXPECT_LT(font->GetAscent(), 100.0f);
  EXPECT_GT(font->GetDescent(), 10.0f);
}

TEST(VecFont, CorruptFilesHaveNoGlyphsAndAreLoggedOnce) {
  const std::string good = TMvecWriter().AddBox('W', 0, -50, 40, 0, 40).AddBox('a', 0, -30, 40, 0, 40).Build();
  // The outline offset of 100000 lies far past the end of the image. One such record rejects the
  // whole font, the sound 'W' beside it included.
  TMvecWriter::TGlyph outside{'b', 0, 10, -10, 0, 10, {}, true, 100000};
  struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"magic only", "MVC4"},
      {"wrong magic", TMvecWriter().SetMagic("MVC3").AddBox('W', 0, -50, 40, 0, 40).Build()},
      {"count past the records", TMvecWriter().AddBox('W', 0, -50, 40, 0, 40).OverrideCount(900).Build()},
      {"records cut short", good.substr(0, 12 + 18 + 7)},
      {"offset outside the file", TMvecWriter().AddBox('W', 0, -50, 40, 0, 40).Add(outside).Build()},
  };
  for (const auto& c : cases) {
    // Made before the font, because the constructor does the logging, and anew for each case, so
    // that the count of 1 is this case's own.
    TLogCapture log;
    const TVecFont font(Bytes(c.image));
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.name;
    EXPECT_EQ(font.FindGlyph('W'), -1) << c.name;
    EXPECT_EQ(font.GetAscent(), 0.0f) << c.name;
    EXPECT_EQ(CountLines(log, "Vector font rejected"), 1) << c.name;
  }
}

TEST(VecFont, ProgramsStopAtTheirEndAnUnknownOpcodeOrTheFileEnd) {
  TMvecWriter writer;
  writer.AddBox('W', 0, -50, 40, 0, 40);
  writer.Add({'a', 0, 0, 0, 0, 10, TOutlineBuilder().FillColor(1).MoveTo(1, 1).Raw({0x63, 5, 0, 0}).End().Bytes()});
  // The last program is cut inside a line command: its last whole command ends it.
  writer.Add({'b', 0, 0, 0, 0, 10, TOutlineBuilder().FillColor(1).MoveTo(1, 1).Raw({5, 0}).Bytes()});
  const TVecFont font(Bytes(writer.Build()));
  ASSERT_EQ(font.GetGlyphCount(), 3);
  // The fill colour takes 2 bytes, each of the five drawing commands 5, and the end mark 1: 28 in
  // all.
  EXPECT_EQ(font.GetGlyphOutline(0).length, 2 + 5 * 5 + 1);
  // Only the fill and the move count; the unknown opcode 0x63 ends the program before its End() is
  // reached.
  EXPECT_EQ(font.GetGlyphOutline(1).length, 2 + 5);
  EXPECT_EQ(font.GetGlyphOutline(2).length, 2 + 5);
}

TEST(VecFont, OutlinesOfDifferentFontsNeverShareAnIdentity) {
  const std::string image = TMvecWriter().AddBox('W', 0, -50, 40, 0, 40).Build();
  const TVecFont first(Bytes(image));
  const TVecFont second(Bytes(image));
  EXPECT_NE(first.GetGlyphOutline(0).identity, second.GetGlyphOutline(0).identity);
}

}  // namespace
}  // namespace TS50
