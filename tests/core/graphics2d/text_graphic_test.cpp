// Rich text: markup, line breaking and run geometry with a box font, links and counts, and drawing
// onto the screen, into textures and as the statistics overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/graphics2d/text_graphic.h"
#include "core/graphics2d/vector_text_install.h"
#include "tests/core/graphics2d/text_test_fixture.h"

namespace TS50 {
namespace {

const TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

class TextGraphic : public TTextFixture {
 protected:
  std::unique_ptr<TTextGraphic> Make(const std::string& text, int width, int flags = 0, int height = 200) {
    return std::unique_ptr<TTextGraphic>(TTextGraphic::Create(text.c_str(), width, height, flags, kBoxFont, 20, kWhite));
  }

  // The characters a line draws, run by run.
  static std::string LineText(const TTextGraphic& graphic, const TString& text, int line) {
    std::string out;
    for (const TTextRun& run : graphic.GetLines()[static_cast<size_t>(line)]->runs)
      for (int i = run.first; i <= run.last; ++i) out += TString(text.Substring(i, 1)).CStr();
    return out;
  }
  static std::vector<std::string> Lines(const TTextGraphic& graphic, const std::string& text) {
    std::vector<std::string> lines;
    for (int i = 0; i < graphic.GetLineCount(); ++i) lines.push_back(LineText(graphic, text.c_str(), i));
    return lines;
  }
};

TEST_F(TextGraphic, BreaksLines) {
  // Each box glyph advances 10 pixels at size 20; a width of w pixels holds characters while
  // x + 1 pixel stays within w.
  const std::string soft = "aaa\xC2\xAD" "bbbb";
  struct {
    const char* name;
    std::string text;
    int width;
    int flags;
    std::vector<std::string> lines;
  } cases[] = {
      {"at the last blank", "aaa bbb ccc", 60, 0, {"aaa", "bbb", "ccc"}},
      {"a long word before the overflowing character", "aaaaaaaaaaaa", 50, 0, {"aaaa", "aaaa", "aaaa"}},
      {"never before a line's first character", "abc", 5, 0, {"a", "b", "c"}},
      {"at a soft hyphen, which is drawn then", soft, 60, 0, {"aaa\xC2\xAD", "bbbb"}},
      {"not at an unused soft hyphen", soft, 200, 0, {"aaabbbb"}},
      {"only at breaks without wrapping", "aaa bbb<br>ccc", 20, kNoWrap, {"aaa bbb", "ccc"}},
      {"at br", "a<br>b", 200, 0, {"a", "b"}},
      {"at /p", "a</p>b", 200, 0, {"a", "b"}},
      {"not at an escaped tag", "a\\<br>b", 200, 0, {"a\\<br>b"}},
      {"at newlines", "ab\ncd", 200, 0, {"ab", "cd"}},
      {"with an unclosed < as text", "a<b", 200, 0, {"a<b"}},
  };
  for (const auto& c : cases) {
    const auto graphic = Make(c.text, c.width, c.flags);
    EXPECT_EQ(Lines(*graphic, c.text), c.lines) << c.name;
  }
}

// A character is the first of its line when no character precedes it there, whatever tags do: in a box
// narrower than any glyph each line holds one, and no line holds only a tag. In the built-in font.
TEST_F(TextGraphic, TagsBeforeALinesFirstCharacterLeaveItFirst) {
  struct {
    const char* text;
    std::vector<std::string> narrow;
    std::vector<std::string> wide;
  } cases[] = {
      {"ab", {"a", "b"}, {"ab"}},
      {"<b>ab", {"a", "b"}, {"ab"}},
      {"<i>ab", {"a", "b"}, {"ab"}},
      {"<font size=\"30\">ab", {"a", "b"}, {"ab"}},
      {"ab <b>cd", {"a", "b", "c", "d"}, {"ab cd"}},
  };
  for (const auto& c : cases) {
    for (const int width : {1, 400}) {
      const auto graphic =
          std::unique_ptr<TTextGraphic>(TTextGraphic::Create(c.text, width, 200, 0, TString(), 20, kWhite));
      EXPECT_EQ(Lines(*graphic, c.text), width == 1 ? c.narrow : c.wide) << c.text << " in a box " << width << " wide";
    }
  }
}

TEST_F(TextGraphic, AlignsLinesAndTakesAlignmentTagsFromTheNextLine) {
  const auto centred = Make("aa", 100, kHAlignCenter);
  const TTextLine& line = *centred->GetLines()[0];
  EXPECT_EQ(line.startX, 50);
  EXPECT_FLOAT_EQ(line.xOffset, -10.0f + 0.5f);
  const auto right = Make("aa", 100, kHAlignRight);
  EXPECT_EQ(right->GetLines()[0]->startX, 99);
  EXPECT_FLOAT_EQ(right->GetLines()[0]->xOffset, -20.0f + 0.5f);

  const auto tagged = Make("aa<center>bb\ncc</center>dd", 100);
  ASSERT_EQ(tagged->GetLineCount(), 4);
  const int starts[] = {0, 50, 50, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tagged->GetLines()[static_cast<size_t>(i)]->startX, starts[i]) << i;
}

TEST_F(TextGraphic, RunsCarryFontsTabsLinksAndOutlines) {
  const auto graphic = Make("a<font size='40' color='#FF000080'>b</font>c<tab pos='100'>d", 400);
  ASSERT_EQ(graphic->GetLineCount(), 1);
  const TTextLine& line = *graphic->GetLines()[0];
  EXPECT_EQ(line.height, 40);
  ASSERT_EQ(line.runs.size(), 4u);
  EXPECT_EQ(line.runs[1].size, 40);
  EXPECT_EQ(line.runs[1].colour, TColor(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));
  EXPECT_EQ(line.runs[2].size, 20);
  EXPECT_EQ(line.runs[2].colour, kWhite);
  EXPECT_EQ(line.runs[2].tab, 400);
  EXPECT_EQ(line.runs[3].startX, 100);
  // Run x: a 10 pixels, b 20 more at size 40, c 10 more.
  EXPECT_EQ(line.runs[1].startX, 10);
  EXPECT_EQ(line.runs[2].startX, 30);
  // The tab closes its run at the tab position.
  EXPECT_EQ(line.runs[2].endX, 100);

  // The run before a tag is empty; the tag's run follows it.
  const auto noHash = Make("<font color='FF000080'>b", 400);
  EXPECT_EQ(noHash->GetLines()[0]->runs[1].colour, TColor(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));

  // A wide outline widens the line of a run it still covers when the run closes.
  const auto outlined = Make("<outline size='3' track='wide' color='00FF00'>ab<br>c</outline>d", 400);
  const TTextLine& wide = *outlined->GetLines()[0];
  EXPECT_FLOAT_EQ(wide.outline, 3.0f);
  EXPECT_EQ(wide.height, 20 + 6);
  EXPECT_EQ(wide.runs[1].outlineColour, TColor(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(outlined->GetLines()[1]->height, 20);
}

TEST_F(TextGraphic, FindsLinksAndHoversThem) {
  const auto graphic = Make("x <a id='help'>Help</a> y", 400);
  // "x " takes 20 pixels, Help the next 40; lines are 20 tall.
  EXPECT_EQ(graphic->GetLinkAt(TVec2(35.0f, 10.0f)), TString("help"));
  EXPECT_EQ(graphic->GetLinkAt(TVec2(5.0f, 10.0f)), TString());
  EXPECT_EQ(graphic->GetLinkAt(TVec2(35.0f, 30.0f)), TString());
  const TVec2 inside(35.0f, 10.0f);
  EXPECT_TRUE(graphic->UpdateHoverLink(&inside));
  EXPECT_FALSE(graphic->UpdateHoverLink(&inside));
  EXPECT_TRUE(graphic->UpdateHoverLink(nullptr));
}

TEST_F(TextGraphic, CountsOverflowingLines) {
  const auto graphic = Make("a<br>a<br>a<br>a<br>a", 100, 0, 50);
  ASSERT_EQ(graphic->GetLineCount(), 5);
  EXPECT_EQ(graphic->GetOverflowLineCount(1.0f), 3);
  EXPECT_EQ(graphic->GetOverflowLineCount(0.1f), 0);
}

TEST_F(TextGraphic, RotationOfAFullTurnIsNone) {
  const auto graphic = Make("ab", 100);
  graphic->SetRotation(360.0f, 0, 0);
  EXPECT_EQ(graphic->GetRotationCos(), 1.0f);
  EXPECT_EQ(graphic->GetRotationSin(), 0.0f);
}

TEST_F(TextGraphic, HostileMarkupStaysInBounds) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<font size='" + std::to_string(10 + i) + "'><center>";
  deep += "x";
  for (int i = 0; i < 45; ++i) deep += "</font></center>";
  deep += "y";
  const auto graphic = Make(deep, 100);
  // Depths past the stack read its last entry; closing past the base keeps the base font.
  const TTextLine& last = *graphic->GetLines().back();
  EXPECT_EQ(last.runs.back().size, 20);

  // A tag reaching 128 characters ends there; the rest is text.
  const std::string longTag = "<" + std::string(200, 'q') + ">z";
  const auto tagged = Make(longTag, 4000, kNoWrap);
  EXPECT_EQ(Lines(*tagged, longTag)[0], std::string(73, 'q') + ">z");

  // A negative scroll draws from the first line; a zero or non-finite scale draws nothing.
  graphic->SetScroll(-3.5f);
  auto target = FilledTexture(32, 32, 0u);
  graphic->Draw(TVec2(0.0f, 0.0f), -1, 1.0f, 1.0f, target);
  for (const float scale : {0.0f, -1.0f, NAN, INFINITY}) graphic->Draw(TVec2(0.0f, 0.0f), -1, scale, 1.0f, target);
}

TEST_F(TextGraphic, MarkupNumbersAreHeldToThePixelRange) {
  // Sums and products of these once overflowed an int.
  constexpr int kMax = TTextLayoutState::kMaxPixels;
  const auto tabbed = Make("a<tab pos=\"2000000000\">b", 100, kNoWrap);
  EXPECT_EQ(tabbed->GetLines()[0]->runs[0].tab, 4 * kMax);

  const auto tall = Make("<font size='2000000000'>a<br pad='2000000000'>b", 100, kNoWrap);
  EXPECT_EQ(tall->GetLines()[0]->height, 2 * kMax);

  // A wide outline widens the line whose run it still covers when the run closes.
  const auto outlined = Make("<outline size='2000000000' track='wide'>a<br>b", 100, kNoWrap);
  EXPECT_EQ(outlined->GetLines()[0]->height, 20 + 2 * kMax);

  const auto shrunk = Make("<font size='-2000000000'>a<br pad='-2000000000'>b<br pad='-2000000000'>c", 100, 8);
  EXPECT_EQ(shrunk->GetLines()[0]->height, -kMax);

  // The caller's size likewise.
  const auto huge = std::unique_ptr<TTextGraphic>(TTextGraphic::Create("a", 100, 100, 0, kBoxFont, 2147483647, kWhite));
  EXPECT_EQ(huge->GetLines()[0]->height, kMax);
  huge->SetLineSpacing(2147483647);
  EXPECT_EQ(huge->GetOverflowLineCount(1.0f), 1);
}

TEST_F(TextGraphic, MissingFacesFallBackOnTheBuiltInFont) {
  TFontMap& fonts = TFontMap::GetInstance();
  TVecFont* missing = fonts.FindFont("fonts/none.mvec");
  ASSERT_NE(missing, nullptr);
  EXPECT_GE(missing->FindGlyph(0x20AC), 0);
  EXPECT_EQ(fonts.FindFont("fonts/none.mvec"), missing);
  const auto graphic = Make("a", 100);
  EXPECT_TRUE(graphic->FontHasGlyph('a', false));
  EXPECT_FALSE(graphic->FontHasGlyph(0x20AC, false));
  EXPECT_TRUE(graphic->FontHasGlyph(0x20AC, true));
}

// Text drawn onto the screen and into a texture of the same background gives the same pixels: within 1
// per channel for each blend that reaches a pixel: 1 for plain text, 3 where the outline pass and a
// stroke lie under the fill.
TEST_F(TextGraphic, ScreenAndTextureMatch) {
  struct {
    std::string text;
    int tolerance;
  } cases[] = {
      {"Plain text, W\xC3\x87 and <i>slanted</i> <u>under</u>", 1},
      {"<b>Bold</b> <outline color='FF0000'>Outlined</outline>", 3},
  };
  // Made and calibrated outside a frame, as start-up does.
  TQmMiniVecDraw::GetInstance();
  for (const auto& c : cases) {
    const auto graphic = std::unique_ptr<TTextGraphic>(
        TTextGraphic::Create(c.text.c_str(), 60, 60, 0, TString(), 12, TColor(0.2f, 0.8f, 1.0f, 1.0f)));
    ClearScreen(0xFF102030u);
    ASSERT_TRUE(Begin2dFrame());
    graphic->Draw(TVec2(2.0f, 3.0f), -1, 1.0f, 0.9f, nullptr);
    End2dFrame();
    const std::vector<uint32_t> screen = Pixels();

    auto target = FilledTexture(64, 64, 0xFF102030u);
    graphic->Draw(TVec2(2.0f, 3.0f), -1, 1.0f, 0.9f, target);
    const std::vector<uint32_t> texture = ImagePixels(*target);
    int lit = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
      if (screen[i] != 0xFF102030u) ++lit;
      for (int shift = 0; shift < 24; shift += 8) {
        ASSERT_LE(std::abs(static_cast<int>(screen[i] >> shift & 0xFF) - static_cast<int>(texture[i] >> shift & 0xFF)),
                  c.tolerance)
            << c.text << " at " << i % 64 << "," << i / 64;
      }
    }
    EXPECT_GT(lit, 100) << c.text;
  }
}

// The screen takes text as spans of one row; the device draws them on its span path. They must light
// what its general path lights: markup with outlines, colours and sizes, text cut by the screen's edges.
TEST_F(TextGraphic, SpansOnTheScreenDrawAsTheGeneralPathDraws) {
  TQmMiniVecDraw::GetInstance();
  const auto graphic = std::unique_ptr<TTextGraphic>(TTextGraphic::Create(
      "Plain <font size='20'>big</font> <font color='FF8000'>orange</font> <outline color='FF0000'>Outlined "
      "<b>bold</b></outline> <i>slanted</i> W",
      90, 90, 0, TString(), 12, TColor(0.2f, 0.8f, 1.0f, 0.9f)));
  std::vector<uint32_t> pixels[2];
  for (int pass = 0; pass < 2; ++pass) {
    software_->SetFastPathsEnabled(pass == 0);
    const video::RasterStatistics before = software_->GetRasterStatistics();
    ClearScreen(0xFF102030u);
    ASSERT_TRUE(Begin2dFrame());
    graphic->Draw(TVec2(-7.0f, -3.0f), -1, 1.0f, 1.0f, nullptr);  // over the top and left edges
    graphic->Draw(TVec2(30.5f, 41.25f), -1, 1.0f, 0.8f, nullptr);  // over the right and bottom edges
    End2dFrame();
    pixels[pass] = Pixels();
    const std::uint64_t spans = software_->GetRasterStatistics().fastSpans - before.fastSpans;
    if (pass == 0) {
      EXPECT_GT(spans, 100u);
    } else {
      EXPECT_EQ(spans, 0u);
    }
  }
  software_->SetFastPathsEnabled(true);
  EXPECT_GT(std::count_if(pixels[0].begin(), pixels[0].end(), [](uint32_t p) { return p != 0xFF102030u; }), 300);
  EXPECT_EQ(pixels[1], pixels[0]);
}

TEST_F(TextGraphic, OverlayDrawsItsText) {
  renderer_->SetOverlayTextDrawer(TOverlayTextDrawer());
  renderer_->ToggleDebugInfo();
  TQmMiniVecDraw::GetInstance();
  ClearScreen(0xFF000000u);
  ASSERT_TRUE(renderer_->BeginDraw());
  renderer_->EndDraw();
  int lit = 0;
  const std::vector<uint32_t> pixels = Pixels();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 64; ++x) lit += (pixels[static_cast<size_t>(y * 64 + x)] & 0x00FFFFFFu) != 0 ? 1 : 0;
  EXPECT_GT(lit, 20);
  renderer_->SetOverlayTextDrawer(nullptr);
}

}  // namespace
}  // namespace TS50
