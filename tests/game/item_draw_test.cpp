// Items drawn on the software device: the picture as a grid with the OnDraw handler's colour, alpha,
// scroll, texture window and blend mode and the OnVertex handler's corners; turns about the centre and
// pivot; the animation's placement; turned atlas entries; and the 2D effect left for what follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "core/graphics2d/sprite.h"
#include "core/render/proxy_texture.h"
#include "tests/game/item_scene_fixture.h"

namespace TS50 {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGrey = 0xFF806040u;

// Texel (x, y) of the 8 x 8 test picture: each texel a colour of its own.
uint32_t Texel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 32 + 16) << 16 | static_cast<uint32_t>(y * 32 + 16) << 8 | 0x40u;
}

std::vector<uint32_t> Texels(int width, int height, const std::function<uint32_t(int, int)>& texel) {
  std::vector<uint32_t> texels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) texels.push_back(texel(x, y));
  return texels;
}

int Channel(uint32_t colour, int shift) { return static_cast<int>(colour >> shift & 0xFF); }

// Each channel of a blend of source over destination, by a per-channel rule.
uint32_t Blend(uint32_t source, uint32_t destination, const std::function<int(int s, int d)>& rule) {
  uint32_t result = 0xFF000000u;
  for (const int shift : {16, 8, 0})
    result |= static_cast<uint32_t>(std::clamp(rule(Channel(source, shift), Channel(destination, shift)), 0, 255))
              << shift;
  return result;
}

class ItemDrawTest : public ItemSceneTest {
 protected:
  void SetUp() override {
    ItemSceneTest::SetUp();
    UsePicture("pic.png", 8, 8, Texels(8, 8, Texel));
    UsePicture("halves.png", 8, 8, Texels(8, 8, [](int, int y) { return y < 4 ? kRed : kBlue; }));
    UsePicture("flat.png", 4, 4, Texels(4, 4, [](int, int) { return kGrey; }));
    UsePicture("stripes.png", 2, 1, {kRed, kBlue});
  }

  // Every pixel's colour (not its alpha) within tolerance of what inside gives in the area, of outside
  // elsewhere.
  void ExpectScreenNear(const TRect& area, const std::function<uint32_t(int x, int y)>& inside, uint32_t outside,
                        int tolerance, const std::string& label) {
    const std::vector<uint32_t> pixels = Pixels();
    for (int y = 0; y < options_.height; ++y) {
      for (int x = 0; x < options_.width; ++x) {
        const uint32_t expected = area.Contains(TPoint(x, y)) ? inside(x, y) : outside;
        const uint32_t actual = pixels[static_cast<size_t>(y * options_.width + x)];
        for (const int shift : {16, 8, 0}) {
          ASSERT_LE(std::abs(Channel(actual, shift) - Channel(expected, shift)), tolerance)
              << label << " at " << x << "," << y << ": " << std::hex << actual << " for " << expected;
        }
      }
    }
  }
};

TEST_F(ItemDrawTest, APictureIsDrawnTexelForPixel) {
  MakeItem("pic", "x = 10, y = 20, graphics = 'pic.png'");
  DrawScene();
  ExpectScreen(TRect(10, 20, 18, 28), [](int x, int y) { return Texel(x - 10, y - 20); }, kBlack);
}

TEST_F(ItemDrawTest, OnDrawOutputsColourAlphaScrollTextureWindowAndBlendMode) {
  struct TCase {
    const char* name;
    const char* size;  // description fields
    const char* earlier;  // an OnDraw run for one frame before (none when empty)
    const char* outputs;  // the OnDraw handler's body before "return true"
    uint32_t background;
    std::function<uint32_t(int x, int y, uint32_t background)> pixel;  // item coordinates; 0 draws nothing
    int tolerance;
  };
  const auto texel = [](int x, int y, uint32_t) { return Texel(x, y); };
  const TCase cases[] = {
      // "alpha" holds the previous alpha when the handler runs: it must go for the default to show.
      {"flag 2 without alpha draws nothing", "", "", "gShader.flag = 2 gShader.alpha = nil", kBlack,
       [](int, int, uint32_t b) { return b; }, 0},
      {"flag 0 gives white, alpha 1 and normal blending", "",
       "gShader.flag = 0x13 gShader.color_r = 0 gShader.alpha = 0.25 gShader.blendmode = 2", "gShader.flag = 0",
       kGrey, texel, 0},
      {"colour: red taken, green and blue 1 when missing", "", "", "gShader.flag = 1 gShader.color_r = 0", kBlack,
       [](int x, int y, uint32_t) { return Texel(x, y) & 0xFF00FFFFu; }, 0},
      {"colour: a key that is not a number reads as its default", "", "",
       "gShader.flag = 1 gShader.color_r = 'abc' gShader.color_g = 0", kBlack,
       [](int x, int y, uint32_t) { return Texel(x, y) & 0xFFFF00FFu; }, 0},
      {"texture window", "w = 4, h = 4", "",
       "gShader.flag = 8 gShader.texcoord1_u = 0.5 gShader.texcoord1_v = 0.5 gShader.texcoord2_u = 1 "
       "gShader.texcoord2_v = 1",
       kBlack, [](int x, int y, uint32_t) { return Texel(x + 4, y + 4); }, 0},
      {"the scroll wins over the texture window and repeats", "", "",
       "gShader.flag = 12 gShader.scroll_x = 0.25 gShader.scroll_y = 0 gShader.texcoord1_u = 0.5 "
       "gShader.texcoord1_v = 0.5",
       kBlack, [](int x, int y, uint32_t) { return Texel((x + 2) % 8, y); }, 0},
      {"normal blending at alpha 0.5", "", "", "gShader.flag = 0x12 gShader.alpha = 0.5 gShader.blendmode = 0",
       kGrey,
       [](int x, int y, uint32_t b) {
         return Blend(Texel(x, y), b, [](int s, int d) { return (s * 128 + d * 127) / 255; });
       },
       1},
      {"opaque", "", "", "gShader.flag = 0x12 gShader.alpha = 0.5 gShader.blendmode = 1", kGrey, texel, 0},
      {"additive", "", "", "gShader.flag = 0x12 gShader.alpha = 0.5 gShader.blendmode = 2", kGrey,
       [](int x, int y, uint32_t b) {
         return Blend(Texel(x, y), b, [](int s, int d) { return d + s * 128 / 255; });
       },
       1},
      {"subtractive", "", "", "gShader.flag = 0x10 gShader.blendmode = 3", kGrey,
       [](int x, int y, uint32_t b) {
         return Blend(Texel(x, y), b, [](int s, int d) { return d * (255 - s) / 255; });
       },
       1},
      {"multiplicative", "", "", "gShader.flag = 0x10 gShader.blendmode = 4", kGrey,
       [](int x, int y, uint32_t b) { return Blend(Texel(x, y), b, [](int s, int d) { return d * s / 255; }); }, 1},
  };
  for (const TCase& test : cases) {
    GameItem* item = MakeItem("pic", std::string("x = 10, y = 20, graphics = 'pic.png', color = FColor(1, 0, 0, 0.5), ") +
                                         test.size);
    ASSERT_NE(item, nullptr);
    if (*test.earlier != '\0') {
      RunLua(std::string("SetShader('pic', { OnDraw = function() ") + test.earlier + " return true end })");
      DrawScene(test.background);
    }
    RunLua(std::string("SetShader('pic', { OnDraw = function() ") + test.outputs + " return true end })");
    DrawScene(test.background);
    const TRect area(10, 20, 10 + item->GetWidth(), 20 + item->GetHeight());
    ExpectScreenNear(
        area, [&](int x, int y) { return test.pixel(x - 10, y - 20, test.background); }, test.background,
        test.tolerance, test.name);
    ClearScene();
  }
}

TEST_F(ItemDrawTest, OnDrawSeesThePreviousAlphaAndTheClockAsOfThePreviousDraw) {
  shell_->timer = 1000;
  MakeItem("pic", "x = 10, y = 20, graphics = 'pic.png'");
  RunLua("seen = {} handler = { OnDraw = function() "
         "  seen[#seen + 1] = string.format('%.2f@%.2f', gShader.alpha, gShader.time) "
         "  gShader.flag = 2 gShader.alpha = gShader.alpha - 0.25 return true end }");
  RunLua("SetShader('pic', handler, false)");
  for (const int now : {1200, 1700, 2000}) {
    shell_->timer = now;
    DrawScene();
  }
  EXPECT_EQ(Lua("table.concat(seen, ' ')"), "1.00@0.00 0.75@0.20 0.50@0.70");
  // Keeping the clock keeps the record; restarting it starts the clock at the timer's time.
  RunLua("SetShader('pic', handler, true) seen = {}");
  shell_->timer = 2500;
  DrawScene();
  RunLua("SetShader('pic', handler, false)");
  shell_->timer = 3000;
  DrawScene();
  shell_->timer = 3100;
  DrawScene();
  EXPECT_EQ(Lua("table.concat(seen, ' ')"), "0.25@1.00 0.00@1.50 -0.25@0.50");
  // New handlers through SetEvents start from the defaults.
  RunLua("SetEvents('pic', handler) seen = {}");
  shell_->timer = 3200;
  DrawScene();
  EXPECT_EQ(Lua("table.concat(seen, ' ')"), "1.00@0.00");
}

TEST_F(ItemDrawTest, OnVertexCornersAreTakenWhateverTheItemsWidth) {
  MakeItem("wide", "x = 10, y = 20, w = 48, h = 8, graphics = 'flat.png'");
  RunLua("SetVertex('wide', { OnVertex = function() "
         "  gVertexQuad.x1 = 0 gVertexQuad.y1 = 0 gVertexQuad.x2 = 40 gVertexQuad.y2 = 0 "
         "  gVertexQuad.x3 = 0 gVertexQuad.y3 = 8 gVertexQuad.x4 = 40 gVertexQuad.y4 = 8 "
         "  for i = 1, 4 do gVertexQuad['c' .. i] = { 0, 1 } end "
         "  return true end })");
  DrawScene();
  // The colours' missing entries are 1: only red goes.
  ExpectScreen(TRect(10, 20, 50, 28), kGrey & 0xFF00FFFFu, kBlack);
  // Without a handler the corners stay where the last one put them.
  RunLua("SetVertex('wide', {})");
  DrawScene();
  ExpectScreen(TRect(10, 20, 50, 28), kGrey & 0xFF00FFFFu, kBlack);
}

// A game without the tables may have no item that draws through them: each missing one is said when a
// handler first needs it, and once, however many draws follow; the handlers still run.
TEST_F(ItemDrawTest, AMissingShaderOrVertexTableIsSaidOnceWhenAHandlerFirstNeedsIt) {
  RunLua("gShader = nil gVertexQuad = nil");
  ShaderLua::GetInstance()->Init();
  VertexQuadLua::GetInstance()->Init();
  MakeItem("plain", "x = 0, y = 0, w = 8, h = 8, graphics = 'flat.png'");
  DrawScene();
  EXPECT_EQ(log_.TimesLogged("gShader is not a table: items' handlers run, but their outputs are the defaults"), 0);
  EXPECT_EQ(log_.TimesLogged("gVertexQuad is not a table: items' handlers run, but their outputs are the defaults"), 0);
  RunLua("drawn = 0 SetShader('plain', { OnDraw = function() drawn = drawn + 1 return true end })");
  DrawScene();
  DrawScene();
  EXPECT_EQ(log_.TimesLogged("gShader is not a table: items' handlers run, but their outputs are the defaults"), 1);
  EXPECT_EQ(log_.TimesLogged("gVertexQuad is not a table: items' handlers run, but their outputs are the defaults"), 0);
  RunLua("SetVertex('plain', { OnVertex = function() return true end })");
  DrawScene();
  DrawScene();
  EXPECT_EQ(log_.TimesLogged("gVertexQuad is not a table: items' handlers run, but their outputs are the defaults"), 1);
  EXPECT_EQ(Lua("drawn"), "4");
}

TEST_F(ItemDrawTest, TurnsAreAboutTheCentrePlusThePivotAndAngleZeroIgnoresThePivot) {
  const auto picture = [](int, int y) { return y < 4 ? kRed : kBlue; };
  struct TCase {
    const char* name;
    float angle;
    TVec2 pivot;
    std::function<uint32_t(int x, int y)> pixel;  // item coordinates
  };
  const TCase cases[] = {
      {"angle 0", 0.0f, TVec2(2, 0), picture},
      // Turning by 90 degrees takes the top half to the right.
      {"90 about the centre", 90.0f, TVec2(), [](int x, int) { return x < 4 ? kBlue : kRed; }},
      // About (6, 4): the picture's centre moves to (6, 2); the window clips what leaves it.
      {"90 about the centre plus (2, 0)", 90.0f, TVec2(2, 0),
       [](int x, int y) { return x < 2 || y >= 6 ? kBlack : x < 6 ? kBlue : kRed; }},
  };
  for (const bool quad : {false, true}) {
    for (const TCase& test : cases) {
      GameItem* item = MakeItem("knob", "x = 10, y = 20, graphics = 'halves.png'");
      ASSERT_NE(item, nullptr);
      // The same corners from OnVertex turn as the grid does.
      if (quad) {
        RunLua("SetVertex('knob', { OnVertex = function() "
               "  gVertexQuad.x1 = 0 gVertexQuad.y1 = 0 gVertexQuad.x2 = 8 gVertexQuad.y2 = 0 "
               "  gVertexQuad.x3 = 0 gVertexQuad.y3 = 8 gVertexQuad.x4 = 8 gVertexQuad.y4 = 8 return true end })");
      }
      item->SetAngle(test.angle);
      item->SetPivotOffset(test.pivot);
      DrawScene();
      ExpectScreen(TRect(10, 20, 18, 28), [&](int x, int y) { return test.pixel(x - 10, y - 20); }, kBlack);
      EXPECT_FALSE(HasFailure()) << test.name << (quad ? " (vertex quad)" : "");
      ClearScene();
    }
  }
}

TEST_F(ItemDrawTest, TheAnimationLiesAtTheItemsTopLeftWithItsAlphaOnceTurnedAndScaled) {
  // Two 4 x 4 frames registered at their centres: frame 0 red but for its clear top-left texel.
  UseAnimation("walk", 2, {});
  GameItem* item = MakeItem("walker", "x = 12, y = 22, animation = 'anim/walk.xml', color = FColor(1, 1, 1, 0.5)");
  ASSERT_NE(item, nullptr);
  // The frames' registration point stands on the item's x, y: their union lies around it.
  EXPECT_EQ(item->GetRect(), TRect(10, 20, 14, 24));
  const uint32_t halfRed = 0xFF800000u;
  DrawScene();
  ExpectScreenNear(
      TRect(10, 20, 14, 24), [&](int x, int y) { return x == 10 && y == 20 ? kBlack : halfRed; }, kBlack, 1,
      "placed");
  // Hit tests find the animation where it is drawn.
  EXPECT_TRUE(item->HitTest(TPoint(3, 3)));
  EXPECT_FALSE(item->HitTest(TPoint(5, 3)));

  item->SetColor(TColor(1, 1, 1, 1));
  item->SetAngle(90);
  DrawScene();
  ExpectScreen(TRect(10, 20, 14, 24), [&](int x, int y) { return x == 13 && y == 20 ? kBlack : kRed; }, kBlack);

  // Twice the size from the top-left, as the item methods scale an item.
  item->SetAngle(0);
  item->SetScale(2, 2);
  item->SetSize(8, 8);
  DrawScene();
  // (The column at x 17 mixes in the sheet's next frame: frames are magnified as they lie on the sheet.)
  for (const TPoint& p : {TPoint(14, 24), TPoint(16, 27), TPoint(12, 27)}) EXPECT_EQ(PixelAt(p.x, p.y), kRed);
  EXPECT_EQ(PixelAt(10, 20), kBlack);
  EXPECT_EQ(PixelAt(18, 28), kBlack);
}

TEST_F(ItemDrawTest, PicturesOnAtlasEntriesShowUprightWhetherTheEntryIsTurnedOrNot) {
  // An 8 x 4 picture on a 16 x 16 page at (4, 2): as it is, or turned counter-clockwise (the picture's
  // (x, y) at (4 + y, 2 + 7 - x)).
  for (const bool turned : {false, true}) {
    std::vector<uint32_t> page(16 * 16, 0xFFFF00FFu);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int px = turned ? 4 + y : 4 + x;
        const int py = turned ? 2 + 7 - x : 2 + y;
        page[static_cast<size_t>(py * 16 + px)] = Texel(x, y);
      }
    }
    const std::string name = turned ? "atlas/turned.png" : "atlas/upright.png";
    const TRect rect = turned ? TRect(4, 2, 8, 10) : TRect(4, 2, 12, 6);
    const std::shared_ptr<TTexture> entry = TProxyTexture::Create(name.c_str(), rect, MakeTexture(16, 16, page), turned);
    ASSERT_TRUE(entry);
    MakeItem("entry", "x = 10, y = 20, graphics = '" + name + "'");
    DrawScene();
    ExpectScreen(TRect(10, 20, 18, 24), [](int x, int y) { return Texel(x - 10, y - 20); }, kBlack);
    EXPECT_FALSE(HasFailure()) << name;
    ClearScene();
  }
}

TEST_F(ItemDrawTest, AScrolledPictureOnAnAtlasEntryIsReportedOnce) {
  const std::shared_ptr<TTexture> entry =
      TProxyTexture::Create("atlas/entry.png", TRect(0, 0, 8, 8), MakeTexture(16, 16, std::vector<uint32_t>(256)), false);
  MakeItem("plain", "x = 0, y = 0, graphics = 'atlas/entry.png'");
  MakeItem("scroller", "x = 20, y = 0, graphics = 'atlas/entry.png'");
  RunLua("SetShader('scroller', { OnDraw = function() gShader.flag = 4 gShader.scroll_x = 0.5 return true end })");
  DrawScene();
  DrawScene();
  int reports = 0;
  for (const std::string& line : log_.Texts()) {
    if (line.find("atlas page") != std::string::npos) {
      ++reports;
      EXPECT_NE(line.find("GameItem scroller"), std::string::npos) << line;
      EXPECT_NE(line.find("atlas/entry.png"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(reports, 1);
}

TEST_F(ItemDrawTest, ItemsOfOneFrameEachDrawWithTheirOwnTextureBlendModeAndScroll) {
  MakeItem("scrolled", "x = 0, y = 0, graphics = 'pic.png'");
  MakeItem("added", "x = 20, y = 0, w = 4, h = 4, graphics = 'pic.png'");
  MakeItem("plain", "x = 40, y = 0, graphics = 'halves.png'");
  RunLua("SetShader('scrolled', { OnDraw = function() gShader.flag = 4 gShader.scroll_x = 0.25 return true end })");
  RunLua("SetShader('added', { OnDraw = function() gShader.flag = 0x18 gShader.blendmode = 2 "
         "  gShader.texcoord1_u = 0.5 gShader.texcoord1_v = 0.5 return true end })");
  DrawScene(kGrey);
  ExpectScreenNear(
      TRect(0, 0, 48, 8),
      [](int x, int y) {
        if (x < 8) return Texel((x + 2) % 8, y);
        if (x >= 20 && x < 24 && y < 4) return Blend(Texel(x - 20 + 4, y + 4), kGrey, [](int s, int d) { return s + d; });
        if (x >= 40) return y < 4 ? kRed : kBlue;
        return kGrey;
      },
      kGrey, 1, "one frame");
}

TEST_F(ItemDrawTest, EffectSpritesAfterAScrolledAdditivePictureAreNeitherRepeatedNorAdded) {
  GameItem* item = MakeItem("glowing", "x = 10, y = 20, graphics = 'pic.png'");
  ASSERT_NE(item, nullptr);
  RunLua("SetShader('glowing', { OnDraw = function() gShader.flag = 0x14 gShader.scroll_x = 0.25 "
         "  gShader.blendmode = 2 return true end })");
  // Two texels stretched to 8 x 4 over the picture's lower half: clamped, the outer columns keep the
  // edge texels; wrapped, they would mix in the far side.
  item->EnsureEffectHolder();
  const std::shared_ptr<TSprite> stripes = TSprite::Create(0, TTexture::Get("stripes.png"));
  stripes->GetDrawParams() = TDrawParams(TVec2(0, 4), 1.0f, 1.0f, kUseRegistrationPoint);
  stripes->GetDrawParams().transform.Scale(4, 4);
  item->GetEffectHolder()->AddChild(stripes);
  DrawScene();
  for (int y = 24; y < 28; ++y) {
    for (const int x : {10, 11}) EXPECT_EQ(PixelAt(x, y), kRed) << x << "," << y;
    for (const int x : {16, 17}) EXPECT_EQ(PixelAt(x, y), kBlue) << x << "," << y;
  }
  // Above them the picture itself, scrolled, added to black.
  EXPECT_EQ(PixelAt(10, 20), Texel(2, 0));
}

}  // namespace
}  // namespace TS50
