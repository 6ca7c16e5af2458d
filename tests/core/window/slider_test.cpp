// The slider: orientation and size from its description, the thumb's place for a value, dragging,
// paging, the messages to its parent, the rail's pixels and its lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "core/base/asset_manager.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/slider.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/widget_pixel_fixture.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

// Sliders in a dialog whose panel records the messages it is sent; textures registered under their
// names: "thumb" 10 x 20, "thumbroll" 10 x 20, "wide" 30 x 20, "rail" 20 x 8, "long" 10 x 200.
class SliderTest : public WindowTest {
 protected:
  SliderTest() {
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 400));
    panel_->handles = {"message"};
    Register("thumb", 10, 20);
    Register("thumbroll", 10, 20);
    Register("wide", 30, 20);
    Register("rail", 20, 8);
    Register("long", 10, 200);
  }

  void Register(const char* name, int width, int height) {
    auto texture = TTestTexture::Make(nullptr, width, height, width, height, 0);
    assets_.RegisterAsset(name, texture, false);
    textures_.push_back(texture);
  }

  // A slider in the panel, initialised from the Lua description.
  TSlider* Make(const std::string& description) {
    auto* slider = new TSlider;
    panel_->AddChild(slider, true);
    auto table = Lua(description);
    TWindowStyle style(table.get());
    slider->Init(style);
    WindowEvents().clear();
    panel_->messageTypes.clear();
    return slider;
  }
  // The usual one: vertical, 200 long, a thumb 20 long.
  TSlider* MakeVertical() { return Make("{ name = 's', w = 20, h = 200, sliderimage = 'thumb', sliderrollimage = 'thumbroll' }"); }

  std::vector<int32_t>& Messages() { return panel_->messageTypes; }
  // An input event of that type at the screen point, routed by the manager.
  void Send(int type, int x, int y) {
    TSystemEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    manager_.HandleEvent(event);
  }

  TAssetManager assets_;
  std::vector<std::shared_ptr<TTexture>> textures_;
  TRecordingModal* dialog_;
  TRecordingWindow* panel_;
};

TEST_F(SliderTest, OrientationComesFromHsliderElseFromTheLongerSide) {
  struct Case {
    const char* description;
    bool horizontal;
  };
  const Case cases[] = {
      {"{ w = 20, h = 200 }", false},
      {"{ w = 200, h = 20 }", true},
      {"{ w = 20, h = 20 }", false},
      {"{ w = 20, h = 200, hslider = true }", true},
      {"{ w = 200, h = 20, hslider = false }", false},
      // A negative number counts as no key at all.
      {"{ w = 200, h = 20, hslider = -1 }", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Make(c.description)->IsHorizontal(), c.horizontal) << c.description;
}

TEST_F(SliderTest, TheThumbSitsWhereTheClampedValuePutsIt) {
  struct Case {
    float value;
    float stored;
    int position;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 90},   {0.999f, 0.999f, 179}, {0.0f, 0.0f, 0},
      {1.0f, 1.0f, 180},  {-3.0f, 0.0f, 0},      {7.0f, 1.0f, 180},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
      {std::numeric_limits<float>::infinity(), 1.0f, 180},
  };
  TSlider* vertical = MakeVertical();
  // Its thumb is 20 long, 8 across.
  TSlider* horizontal = Make("{ name = 'h', w = 200, h = 20, sliderimage = 'rail' }");
  for (const Case& c : cases) {
    vertical->SetValue(c.value, false);
    horizontal->SetValue(c.value, true);
    EXPECT_EQ(vertical->GetValue(), c.stored) << c.value;
    EXPECT_EQ(vertical->GetThumb()->GetRect().top, c.position) << c.value;
    EXPECT_EQ(vertical->GetThumb()->GetRect().left, 0);
    EXPECT_EQ(horizontal->GetThumb()->GetRect().left, c.position) << c.value;
  }
  // Every loud call is reported, also one that changes nothing; quiet ones are not.
  EXPECT_EQ(Messages(), std::vector<int32_t>(std::size(cases), kSliderValChanged));
  EXPECT_EQ(WindowEvents().back(), "panel:message s");
}

TEST_F(SliderTest, DraggingFollowsThePointerAndClampsAtBothEnds) {
  TSlider* slider = MakeVertical();
  slider->SetValue(0.5f, true);  // the thumb spans 90..110
  ASSERT_TRUE(slider->OnMouseDown(TPoint(5, 95)));
  EXPECT_TRUE(slider->IsDragging());
  EXPECT_EQ(slider->GetThumb()->GetTexture(), TTexture::Get("thumb"));
  struct Step {
    int y;
    float value;
  };
  // The pointer keeps the 5 pixels it grabbed the thumb by; 180 pixels of travel.
  const Step steps[] = {{-50, 0.0f}, {50, 0.25f}, {95, 0.5f}, {185, 1.0f}, {900, 1.0f}, {4, 0.0f}};
  for (const Step& step : steps) {
    EXPECT_TRUE(slider->OnMouseMove(TPoint(5, step.y)));
    EXPECT_FLOAT_EQ(slider->GetValue(), step.value) << step.y;
    // During a drag the thumb looks rolled over wherever the pointer is.
    EXPECT_EQ(slider->GetThumb()->GetTexture(), TTexture::Get("thumbroll")) << step.y;
  }
  EXPECT_EQ(Messages(), std::vector<int32_t>(std::size(steps), kSliderValChanged));
  // Released outside the slider: the drag ends, the thumb looks normal, the parent hears it.
  EXPECT_TRUE(slider->OnMouseUp(TPoint(300, 4)));
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(slider->GetThumb()->GetTexture(), TTexture::Get("thumb"));
  EXPECT_EQ(Messages().back(), kSliderMouseUp);
  EXPECT_EQ(WindowEvents().back(), "panel:message s");
  // Without a drag, moves change nothing and are not handled; a release is not handled either.
  Messages().clear();
  EXPECT_FALSE(slider->OnMouseMove(TPoint(5, 150)));
  EXPECT_FALSE(slider->OnMouseUp(TPoint(5, 150)));
  EXPECT_EQ(slider->GetValue(), 0.0f);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SliderTest, APressBesideTheThumbPagesWithoutMovingIt) {
  TSlider* slider = MakeVertical();
  slider->SetValue(0.5f, true);
  struct Case {
    TPoint point;
    int32_t message;
  };
  const Case cases[] = {
      {TPoint(5, 150), kSliderPageDown}, {TPoint(5, 40), kSliderPageUp},
      // Level with the thumb but beside it: at or past its leading edge.
      {TPoint(15, 90), kSliderPageDown}, {TPoint(15, 89), kSliderPageUp},
  };
  for (const Case& c : cases) {
    Messages().clear();
    EXPECT_TRUE(slider->OnMouseDown(c.point));
    EXPECT_EQ(Messages(), std::vector<int32_t>{c.message}) << c.point.x << "," << c.point.y;
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(slider->GetValue(), 0.5f);
  }
  // Every message is named after the slider.
  EXPECT_EQ(WindowEvents().back(), "panel:message s");
}

TEST_F(SliderTest, TheDescriptionSetsSizeOffsetAndValueQuietly) {
  TSlider* slider = Make(
      "{ name = 'volume', w = 10, h = 200, railtop = 'rail', railmid = 'rail', railbot = 'rail', "
      "sliderimage = 'wide', yoffset = -5, value = 0.25 }");
  // The thumb (30 wide) five pixels off the rail (20 wide) makes the slider 35 wide.
  EXPECT_EQ(slider->GetRect(), TRect(0, 0, 35, 200));
  EXPECT_EQ(slider->GetName(), TString("volume"));
  EXPECT_EQ(slider->GetThumb()->GetParent(), slider);
  EXPECT_EQ(slider->GetThumb()->GetRect(), TRect(-5, 45, 25, 65));
  EXPECT_EQ(slider->GetValue(), 0.25f);
  EXPECT_TRUE(Messages().empty());
  // Later descriptions only reach the base keys.
  auto table = Lua("{ name = 'again', value = 0.75, yoffset = 3 }");
  TWindowStyle style(table.get());
  slider->Init(style);
  EXPECT_EQ(slider->GetName(), TString("again"));
  EXPECT_EQ(slider->GetValue(), 0.25f);
  EXPECT_EQ(slider->GetCrossOffset(), -5);
  // Scale widens the rail pieces and the thumb alike; the horizontal slider's thickness is its height.
  TSlider* scaled = Make("{ w = 200, h = 10, railmid = 'rail', sliderimage = 'thumb', scale = 2 }");
  EXPECT_EQ(scaled->GetRect(), TRect(0, 0, 200, 40));
}

TEST_F(SliderTest, AThumbAsLongAsTheRailOnlyReachesTheEnds) {
  TSlider* slider = Make("{ w = 20, h = 200, sliderimage = 'long' }");
  ASSERT_TRUE(slider->OnMouseDown(TPoint(5, 100)));
  struct Step {
    int y;
    float value;
  };
  // No travel at all: ahead of the grab point is the far end, behind it the near end, on it the far end.
  const Step steps[] = {{150, 1.0f}, {20, 0.0f}, {100, 1.0f}};
  for (const Step& step : steps) {
    slider->OnMouseMove(TPoint(5, step.y));
    EXPECT_EQ(slider->GetValue(), step.value) << step.y;
    EXPECT_EQ(slider->GetThumb()->GetRect().top, 0);
  }
  // A thumb longer than the slider: the unsigned travel is huge, so every drag gives almost 0.
  TSlider* longer = Make("{ w = 20, h = 100, sliderimage = 'long' }");
  ASSERT_TRUE(longer->OnMouseDown(TPoint(5, 50)));
  longer->OnMouseMove(TPoint(5, 90));
  EXPECT_LT(longer->GetValue(), 1e-6f);
}

TEST_F(SliderTest, ASliderDestroyedWhileDraggingIsForgottenByItsLayer) {
  TSlider* slider = MakeVertical();
  slider->MoveTo(100, 100);
  TSystemEvent press;
  press.type = kEventLeftButtonDown;
  press.x = 105;
  press.y = 105;
  manager_.HandleEvent(press);
  ASSERT_TRUE(slider->IsDragging());
  const auto tracked = [this, slider] {
    const auto& list = dialog_->GetMouseLeaveList();
    return std::find(list.Begin(), list.End(), static_cast<TWindow*>(slider)) != list.End();
  };
  ASSERT_TRUE(tracked());
  panel_->RemoveChild(slider);
  manager_.SafeDestroyWindow(slider);
  manager_.DestroyPendingWindows();
  EXPECT_FALSE(tracked());
  // The sanitizers watch what follows.
  TSystemEvent move = press;
  move.type = kEventMouseMove;
  move.x = 390;
  manager_.HandleEvent(move);
  TSystemEvent leave;
  leave.type = kEventMouseLeave;
  manager_.HandleEvent(leave);
  // The press it held is forgotten too: the next press would end it first.
  EXPECT_EQ(manager_.GetPressHolder(), nullptr);
  manager_.HandleEvent(press);
  EXPECT_TRUE(Messages().empty());
}

// A press the slider holds ends when a dialog opens over it, as the main loop does on the drag's first
// change with the button still down: the slider hears its release and lets the pointer go, so that once
// the dialog is closed bare moves change nothing and a click lands where it is made.
TEST_F(SliderTest, ADialogOpenedDuringADragEndsIt) {
  panel_->handles.clear();  // the slider's messages go on to the script
  TSlider* slider = MakeVertical();
  RunLua("GenericCreate { typename = 'Button', name = 'go', x = 300, y = 50, w = 40, h = 20,"
         "  command = function() clicked = (clicked or 0) + 1 end } PopWindow()");
  ASSERT_EQ(dialog_->FindChildWindow("go", -1)->GetRect(), TRect(300, 50, 340, 70));
  RunMain("while true do local m = WaitForMessage()"
          "  if m and m.type == kSliderValChanged and not overId then"
          "    overId = PushModal('over') WaitForCloseMessage(overId) closed = 'yes' end end");
  Pass();
  Send(kEventLeftButtonDown, 5, 5);
  Send(kEventMouseMove, 5, 60);
  ASSERT_NE(manager_.GetTopModal(), dialog_);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(Messages(), (std::vector<int32_t>{kSliderValChanged, kSliderMouseUp}));
  EXPECT_EQ(slider->GetThumb()->GetTexture(), TTexture::Get("thumb"));
  // Let go while the dialog is up, which then closes.
  Send(kEventLeftButtonUp, 5, 60);
  manager_.DoPopModal(TString(Global("overId").c_str()));
  manager_.DestroyPendingWindows();
  manager_.ProcessMessages();
  ASSERT_EQ(Global("closed"), "yes");
  const float value = slider->GetValue();
  Send(kEventMouseMove, 5, 150);
  Send(kEventLeftButtonDown, 310, 60);
  Send(kEventLeftButtonUp, 310, 60);
  Pass();
  EXPECT_EQ(Global("clicked"), "1");
  EXPECT_EQ(slider->GetValue(), value);
  EXPECT_EQ(Messages(), (std::vector<int32_t>{kSliderValChanged, kSliderMouseUp}));
}

// A release that never came (let go outside the window) ends the drag at the next press, which then
// goes where it is made.
TEST_F(SliderTest, ThePressAfterALostReleaseEndsTheDragFirst) {
  TSlider* slider = MakeVertical();
  slider->MoveTo(100, 100);
  TRecordingWindow* other = Add(dialog_, "other", TRect(500, 100, 540, 140));
  other->handles = {"down"};
  Send(kEventLeftButtonDown, 105, 105);
  ASSERT_TRUE(slider->IsDragging());
  WindowEvents().clear();
  Send(kEventLeftButtonDown, 510, 105);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(Messages(), std::vector<int32_t>{kSliderMouseUp});
  EXPECT_EQ(WindowEvents(), (std::vector<std::string>{"panel:message s", "other:down 10,5"}));
  EXPECT_EQ(manager_.GetPressHolder(), other);
}

TEST_F(SliderTest, AThumbThatNeverJoinedGoesWithTheSlider) {
  // Destroyed before any texture or Init: the leak checker of the sanitizer build sees a thumb left
  // behind.
  auto* slider = new TSlider;
  EXPECT_EQ(slider->GetThumb()->GetParent(), nullptr);
  delete slider;
}

TEST_F(SliderTest, ScriptsCreateSlidersByType) {
  RunLua("GenericCreate { typename = 'Slider', name = 'fromlua', w = 20, h = 200, value = 0.5 } PopWindow()");
  auto* slider = WindowCast<TSlider>(dialog_->FindChildWindow("fromlua", -1));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetValue(), 0.5f);
  EXPECT_FALSE(slider->IsHorizontal());
}

// The rail's pixels: a start cap 6 x 3 (its left half red, right half yellow), a middle 2 x 1 in green
// and an end cap 4 x 2 in blue, on black.
class SliderPixelTest : public TRenderFixture {
 protected:
  SliderPixelTest() : TRenderFixture({16, 16}) {}

  static constexpr uint32_t kBlack = 0xFF000000u;
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kYellow = 0xFFFFFF00u;
  static constexpr uint32_t kGreen = 0xFF00FF00u;
  static constexpr uint32_t kBlue = 0xFF0000FFu;

  void SetRails(TSlider& slider) {
    std::vector<uint32_t> start;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) start.push_back(x < 3 ? kRed : kYellow);
    slider.SetRailTextures(MakeTexture(6, 3, start, 0), MakeTexture(2, 1, {kGreen, kGreen}, 0),
                           MakeTexture(4, 2, std::vector<uint32_t>(8, kBlue), 0));
  }

  // The slider drawn at (1, 2) on black.
  void Draw(TSlider& slider) {
    slider.MoveTo(1, 2);
    ClearScreen(kBlack);
    ASSERT_TRUE(renderer_->BeginDraw());
    slider.DrawTree(0);
    renderer_->EndDraw();
  }

  // The expected colour at (across, along) of the rail, `length` long: cap, stretched middle, cap.
  static uint32_t RailAt(int across, int along, int length) {
    const int middleEnd = std::max(3, length - 2);
    if (along < 3) return across < 3 ? kRed : kYellow;
    if (along < middleEnd) return across >= 2 && across < 4 ? kGreen : kBlack;
    if (along < middleEnd + 2) return across >= 1 && across < 5 ? kBlue : kBlack;
    return kBlack;
  }
};

TEST_F(SliderPixelTest, TheRailIsACapAStretchedMiddleAndACapCentredAcross) {
  struct Case {
    bool horizontal;
    int length;
  };
  // A length of 4 leaves the middle nothing (3 + 2 > 4): it is not drawn backwards over the caps.
  const Case cases[] = {{false, 12}, {true, 12}, {false, 4}};
  for (const Case& c : cases) {
    TSlider slider;
    slider.SetHorizontal(c.horizontal);
    slider.SetSize(c.horizontal ? c.length : 0, c.horizontal ? 0 : c.length);
    SetRails(slider);
    ASSERT_EQ(c.horizontal ? slider.GetHeight() : slider.GetWidth(), 6);
    Draw(slider);
    // Horizontal sliders draw the pictures transposed: across is y, along is x.
    const TRect area = c.horizontal ? TRect(1, 2, 1 + c.length, 8) : TRect(1, 2, 7, 2 + c.length);
    ExpectScreen(
        area,
        [&c](int x, int y) {
          const int across = c.horizontal ? y - 2 : x - 1;
          const int along = c.horizontal ? x - 1 : y - 2;
          return RailAt(across, along, c.length);
        },
        kBlack);
  }
}

// The thumb drawn under the pointer and while dragged, read back: without a roll picture it keeps its own
// picture (it never vanishes); with one it shows that.
class SliderThumbPixelTest : public TWidgetPixelFixture {
 protected:
  SliderThumbPixelTest() : TWidgetPixelFixture(16, 24) {}
};

TEST_F(SliderThumbPixelTest, WithoutARollPictureTheThumbShowsItsOwnUnderThePointerAndWhileDragged) {
  RegisterPicture("thumb.png", 4, 4, kRed);
  RegisterPicture("roll.png", 4, 4, kBlue);
  struct Case {
    const char* keys;
    uint32_t rollover;
  };
  const Case cases[] = {{"", kRed}, {"sliderrollimage = 'roll.png',", kBlue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* slider =
        Make<TSlider>(std::string("{ name = 's', x = 2, y = 2, w = 4, h = 20, sliderimage = 'thumb.png', ") + c.keys + " }");
    const auto expectThumb = [this, slider](uint32_t colour) {
      DrawDialog();
      ExpectScreen(slider->GetThumb()->GetScreenRect(), colour, kBlack);
    };
    expectThumb(kRed);
    Pointer(kEventMouseMove, 3, 3);
    expectThumb(c.rollover);
    Pointer(kEventLeftButtonDown, 3, 3);
    Pointer(kEventMouseMove, 3, 12);
    ASSERT_TRUE(slider->IsDragging());
    ASSERT_GT(slider->GetValue(), 0.0f);
    expectThumb(c.rollover);
    // Dragged with the pointer beside the slider.
    Pointer(kEventMouseMove, 12, 14);
    ASSERT_TRUE(slider->IsDragging());
    expectThumb(c.rollover);
    Pointer(kEventLeftButtonUp, 12, 14);
    expectThumb(kRed);
    dialog_->RemoveChild(slider);
    manager_.SafeDestroyWindow(slider);
    manager_.DestroyPendingWindows();
  }
}

}  // namespace
}  // namespace TS50
