// The text window: labels, fonts, a window without size, links pressing buttons, redraw requests,
// scrolling and drawing (a turned text stays inside its window).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/app/lua_wrappers.h"
#include "core/app/string_table.h"
#include "core/graphics2d/font_map.h"
#include "core/graphics2d/text_graphic.h"
#include "core/window/button.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "tests/core/window/text_window_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_window.h"
#include "tests/support/shell_services_double.h"
#include "tests/support/string_table_writer.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

const TColor kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const TColor kRed(1.0f, 0.0f, 0.0f, 1.0f);
// What the root screen fills the screen with.
constexpr uint32_t kScreenColour = 0x00000000u;

// A 64 x 64 root screen with a dialog layer on it, under a shell; the box font draws 10 pixels a character and lines
// 20 pixels tall at size 20.
class TextWindowTest : public TTextWindowFixture {
 protected:
  // A text window added to the parent (the dialog by default) and initialised from the description.
  TText* Make(const std::string& description, TWindow* parent = nullptr) {
    auto* text = new TText;
    (parent != nullptr ? parent : dialog_)->AddChild(text, true);
    lua_State* L = script_.GetLuaState();
    EXPECT_EQ(luaL_dostring(L, ("return " + description).c_str()), 0) << description;
    TLuaObjectWrapper table(L);
    TWindowStyle style(&table);
    text->Init(style);
    return text;
  }

  // The first run of the first line.
  static const TTextRun& FirstRun(const TText& text) { return text.GetGraphic()->GetLines().at(0)->runs.at(0); }

  // The window's redraw request, cleared afterwards by drawing a frame.
  bool TakeRedraw() {
    const bool redraw = manager_.NeedsRedraw();
    manager_.Draw();
    return redraw;
  }
};

TEST_F(TextWindowTest, LabelsAreQuotedNumbersOrLookedUp) {
  UseFiles({{"strings.xml", StringTableXml({{"menu_title", "Main menu"}})}});
  TStringTable strings;
  ASSERT_TRUE(strings.Reload("strings.xml"));
  shell_->stringTable = &strings;
  struct Case {
    const char* label;
    bool lookup;
    const char* shown;
  };
  const Case cases[] = {
      {"#HELLO", true, "HELLO"},
      {"12.5", true, "12.5"},
      {"menu_title", true, "Main menu"},
      // Not only digits and dots: looked up, and missing.
      {"12.5x", true, "#####"},
      {"", true, ""},
      // With the lookup off, as while a text field initialises, every label is shown as it is.
      {"#HELLO", false, "#HELLO"},
      {"menu_title", false, "menu_title"},
  };
  for (const Case& c : cases) {
    script_.SetLabelLookup(c.lookup);
    const TText* text = Make(std::string("{ w = 60, h = 20, label = '") + c.label + "' }");
    EXPECT_EQ(std::string(text->GetText().CStr()), c.shown) << c.label << " " << c.lookup;
  }
}

TEST_F(TextWindowTest, FontsDefaultToTheBuiltInFaceInGreenAtSize16) {
  struct Case {
    const char* font;
    TVecFont* face;
    int size;
    TColor colour;
  };
  TFontMap& fonts = TFontMap::GetInstance();
  const Case cases[] = {
      {"", fonts.FindFont(TFontMap::kDefaultName), 16, kGreen},
      {", font = { 'fonts/box.mvec' }", fonts.FindFont(kBoxFont), 16, kGreen},
      // A size of 0 means 12; a size is truncated.
      {", font = { 'fonts/box.mvec', 0, { 1, 0, 0, 1 } }", fonts.FindFont(kBoxFont), 12, kRed},
      {", font = { 'fonts/box.mvec', 20.9 }", fonts.FindFont(kBoxFont), 20, kGreen},
  };
  for (const Case& c : cases) {
    const TText* text = Make(std::string("{ w = 60, h = 20, label = 'Ab'") + c.font + " }");
    const TTextRun& run = FirstRun(*text);
    EXPECT_EQ(run.font, c.face) << c.font;
    EXPECT_EQ(run.size, c.size) << c.font;
    EXPECT_EQ(run.colour, c.colour) << c.font;
  }
}

TEST_F(TextWindowTest, AWindowWithoutSizeHasNoGraphicAndDrawsNothing) {
  TText* text = Make("{ name = 'empty', label = 'hello', w = 0, h = 10 }");
  EXPECT_TRUE(log_.Mentions("ERROR: Attempting to create text window of size(0,0): named 'empty', label 'hello'"));
  EXPECT_EQ(text->GetGraphic(), nullptr);
  text->SetText("other");
  text->SetColor(kRed);
  text->SetScroll(1.0f, 0);
  EXPECT_TRUE(text->GetText().IsEmpty());
  EXPECT_FALSE(text->OnMouseDown(TPoint(1, 1)));
  EXPECT_FALSE(text->OnMouseMove(TPoint(1, 1)));
  EXPECT_FALSE(text->OnMouseUp(TPoint(1, 1)));
  ClearScreen(0xFF000000u);
  ASSERT_TRUE(manager_.Draw());
  ExpectScreen(TRect(0, 0, 0, 0), 0u, kScreenColour);
}

TEST_F(TextWindowTest, SettingTheCurrentTextOrColourAsksForNoRedraw) {
  TText* text = Make("{ w = 60, h = 20, label = 'one' }");
  TakeRedraw();
  struct Step {
    const char* text;
    bool redraw;
  };
  // Replacing a non-empty text asks for a redraw; the text that is shown already changes nothing.
  for (const Step& step : {Step{"one", false}, Step{"two", true}, Step{"two", false}, Step{"", true}}) {
    text->SetText(step.text);
    EXPECT_EQ(std::string(text->GetText().CStr()), step.text);
    EXPECT_EQ(TakeRedraw(), step.redraw) << step.text;
  }
  text->SetColor(kGreen);
  EXPECT_FALSE(TakeRedraw());
  text->SetColor(kRed);
  EXPECT_TRUE(TakeRedraw());
  EXPECT_EQ(text->GetGraphic()->GetColor(), kRed);
}

// Five lines of 20 pixels in a window 50 tall: three leading lines do not fit.
TEST_F(TextWindowTest, ScrollingMovesTheFirstLineOnlyWhenItChanges) {
  TText* text = Make("{ w = 60, h = 50, label = 'a<br>b<br>c<br>d<br>e', font = { 'fonts/box.mvec', 20 } }");
  ASSERT_EQ(text->GetGraphic()->GetOverflowLineCount(1.0f), 3);
  TakeRedraw();
  struct Step {
    float t;
    float firstLine;
    bool redraw;
  };
  // The first line is compared with the one shown, not with the line count.
  const Step steps[] = {{0.0f, 0.0f, false}, {1.0f, 3.5f, true}, {1.0f, 3.5f, false}, {0.0f, 0.0f, true}};
  for (const Step& step : steps) {
    text->SetScroll(step.t, 7);
    EXPECT_EQ(text->GetGraphic()->GetScroll(), step.firstLine) << step.t;
    EXPECT_EQ(TakeRedraw(), step.redraw) << step.t;
  }
}

class TextLinkTest : public TextWindowTest {
 protected:
  void SetUp() override {
    TextWindowTest::SetUp();
    panel_ = new TRecordingWindow("panel");
    panel_->SetSize(64, 64);
    panel_->handles = {"message"};
    dialog_->AddChild(panel_, true);
    button_ = new TButton;
    button_->SetName("okbutton");
    panel_->AddChild(button_, true);
    // "OK" covers x 0..19, the blank 20..29, "No" 30..49; the line is y 0..19.
    text_ = Make(kLinks, panel_);
  }

  // The names of the messages the panel got after delivering the queue.
  Names PanelMessages() {
    manager_.ProcessMessages();
    Names names;
    for (const std::string& event : WindowEvents()) {
      if (event.rfind("panel:message ", 0) == 0) names.push_back(event.substr(14));
    }
    WindowEvents().clear();
    return names;
  }

  static constexpr const char* kLinks =
      "{ w = 64, h = 30, label = \"<a id='okbutton'>OK</a> <a id='other'>No</a>\", font = { 'fonts/box.mvec', 20 } }";
  static constexpr TPoint kOk{5, 10};
  static constexpr TPoint kBlank{25, 10};
  static constexpr TPoint kNo{35, 10};

  TRecordingWindow* panel_ = nullptr;
  TButton* button_ = nullptr;
  TText* text_ = nullptr;
};

TEST_F(TextLinkTest, ReleasingOnThePressedLinkPressesItsButton) {
  struct Case {
    TPoint down;
    TPoint up;
    bool downHandled;
    bool upHandled;
    Names messages;
  };
  const Case cases[] = {
      {kOk, kOk, true, true, {"okbutton"}},
      {kOk, kNo, true, true, {}},
      {kOk, kBlank, true, true, {}},
      {kBlank, kOk, false, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_->OnMouseDown(c.down), c.downHandled);
    EXPECT_EQ(text_->OnMouseUp(c.up), c.upHandled);
    EXPECT_TRUE(text_->GetPressedLink().IsEmpty());
    EXPECT_EQ(PanelMessages(), c.messages) << c.down.x << " -> " << c.up.x;
  }
}

TEST_F(TextLinkTest, ALinkWithoutItsButtonOnlyLogs) {
  auto* other = new TRecordingWindow("other");
  panel_->AddChild(other, true);
  EXPECT_TRUE(text_->OnMouseDown(kNo));
  EXPECT_TRUE(text_->OnMouseUp(kNo));
  EXPECT_TRUE(log_.Mentions("ERROR: Command window other not a derived class of TButton"));

  // The button destroyed between press and release.
  EXPECT_TRUE(text_->OnMouseDown(kOk));
  panel_->RemoveChild(button_);
  manager_.SafeDestroyWindow(button_);
  manager_.DestroyPendingWindows();
  EXPECT_TRUE(text_->OnMouseUp(kOk));
  EXPECT_TRUE(log_.Mentions("ERROR: Command window okbutton not found"));
  EXPECT_EQ(PanelMessages(), Names{});
}

TEST_F(TextLinkTest, ALinkOutsideAnyModalLayerOnlyLogs) {
  TWindow loose;
  loose.SetSize(64, 64);
  TText* text = Make(kLinks, &loose);
  EXPECT_TRUE(text->OnMouseDown(kOk));
  EXPECT_TRUE(text->OnMouseUp(kOk));
  EXPECT_TRUE(log_.Mentions("ERROR: Command window okbutton not found"));
  EXPECT_TRUE(text->GetPressedLink().IsEmpty());
  EXPECT_EQ(PanelMessages(), Names{});
}

TEST_F(TextLinkTest, HoveringALinkIsHandledWhileItChanges) {
  EXPECT_TRUE(text_->OnMouseMove(kOk));
  EXPECT_FALSE(text_->OnMouseMove(kOk));
  EXPECT_TRUE(text_->OnMouseMove(kNo));
  EXPECT_TRUE(text_->OnMouseLeave());
  // The leave cleared the hover, so the same link counts as a change again.
  EXPECT_TRUE(text_->OnMouseMove(kNo));
  EXPECT_TRUE(text_->OnMouseMove(kBlank));
  EXPECT_FALSE(text_->OnMouseMove(TPoint(27, 12)));
}

// The set of lit pixels of the screen.
std::set<std::pair<int, int>> Lit(const std::vector<uint32_t>& pixels, int width, uint32_t background) {
  std::set<std::pair<int, int>> lit;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != background) lit.emplace(static_cast<int>(i) % width, static_cast<int>(i) / width);
  }
  return lit;
}

// A 40 x 40 text window at (10, 12) turned a quarter about its centre (kCenter, kCenter): what it draws
// unturned, turned about (30, 32) on the screen, and nothing outside the window.
TEST_F(TextWindowTest, ATextTurnsAboutItsResolvedOrigin) {
  const char* kBox = "x = 10, y = 12, w = 40, h = 40, label = 'WW', font = { 'fonts/box.mvec', 20, { 1, 1, 1, 1 } }";
  Make(std::string("{ ") + kBox + " }");
  ASSERT_TRUE(manager_.Draw());
  const auto upright = Lit(Pixels(), 64, kScreenColour);
  ASSERT_GT(upright.size(), 100u);

  dialog_->DeleteChildren();
  manager_.DestroyPendingWindows();
  // 80000 is kCenter.
  Make(std::string("{ ") + kBox + ", rotation = 90, rotationOriginX = 80000, rotationOriginY = 80000 }");
  ASSERT_TRUE(manager_.Draw());
  const auto turned = Lit(Pixels(), 64, kScreenColour);
  // A quarter turn clockwise about the screen point (30, 32) takes the pixel (x, y) to (61 - y, x + 2).
  std::set<std::pair<int, int>> expected;
  for (const auto& [x, y] : upright) expected.emplace(61 - y, x + 2);
  size_t matched = 0;
  for (const auto& pixel : turned) {
    const TPoint at(pixel.first, pixel.second);
    EXPECT_TRUE(TRect(10, 12, 50, 52).Contains(at)) << at.x << "," << at.y;
    matched += expected.count(pixel);
  }
  // Edge pixels may round the other way; the shape is the same.
  EXPECT_GE(matched * 10, upright.size() * 9) << matched << " of " << upright.size();
  EXPECT_GE(turned.size() * 10, upright.size() * 9);
  EXPECT_GE(upright.size() * 10, turned.size() * 9);
}

}  // namespace
}  // namespace TS50
