// Buttons under the pointer: looks and their layers, click and rollover sounds, hit masks, buttons made
// from descriptions, and a button destroyed while the pointer holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/render/renderer.h"
#include "core/sound/sound.h"
#include "core/sound/sound_manager.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "sys/audio/null/manual_sink.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/core/window/widget_pixel_fixture.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/pcm_source.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// The button's own points in the dialog: it sits at (50, 50) with the size 100 x 100.
constexpr TPoint kOver(100, 100);
constexpr TPoint kBeside(300, 250);

// A dialog with a panel that takes messages, test textures and sounds registered under their names, and
// a sound manager on a manual sink.
class ButtonInputTest : public WindowTest {
 protected:
  ButtonInputTest() {
    TSoundDataSourceBuilder::RegisterBuilder("pcm", &pcm_);
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 300));
    panel_->handles = {"message"};
    WindowEvents().clear();
  }
  ~ButtonInputTest() override {
    manager_.Shutdown();
    TSoundDataSourceBuilder::ClearRegistry();
  }

  TButton* AddButton(const char* name, int kind = TButton::kPush) {
    auto* button = new TButton;
    button->SetName(name);
    button->SetKind(kind);
    button->MoveTo(50, 50);
    button->SetSize(100, 100);
    panel_->AddChild(button, true);
    return button;
  }

  // A button made as the script layer makes one: added, initialised from the description, given its
  // children, finished.
  TButton* InitButton(const std::string& description, TWindow* parent = nullptr,
                      const std::function<void(TButton*)>& addChildren = {}) {
    auto* button = new TButton;
    (parent != nullptr ? parent : panel_)->AddChild(button, true);
    auto table = Lua(description);
    TWindowStyle style(table.get());
    button->Init(style);
    if (addChildren) addChildren(button);
    button->PostChildrenInit(style);
    return button;
  }

  void Pointer(int type, const TPoint& point) {
    TSystemEvent event;
    event.type = type;
    event.x = point.x;
    event.y = point.y;
    manager_.HandleEvent(event);
  }

  // How many press messages the panel has had.
  long Presses() {
    manager_.ProcessMessages();
    return std::count_if(WindowEvents().begin(), WindowEvents().end(),
                         [](const std::string& event) { return event.rfind("panel:message ", 0) == 0; });
  }

  std::shared_ptr<TTexture> RegisterTexture(const char* name, int width, int height) {
    auto texture = TTestTexture::Make(nullptr, width, height, width, height, 0);
    assets_.RegisterAsset(name, texture, false);
    textures_.push_back(texture);
    return texture;
  }

  // A loaded sound found by the button's lookup of name.
  std::shared_ptr<TSound> RegisterSound(const std::string& name) {
    pcm_.Set(name + ".pcm", std::make_shared<TPcmSource>(PcmPattern(4410, 2), 44100, 2));
    auto sound = std::make_shared<TSound>((name + ".pcm").c_str(), 0, true);
    EXPECT_TRUE(sound->DoLoad());
    assets_.RegisterAsset((name + "?inmemory").c_str(), sound, false);
    return sound;
  }

  TAssetManager assets_;
  // The cache does not keep what it is given.
  std::vector<std::shared_ptr<TTexture>> textures_;
  TPcmSourceBuilder pcm_;
  std::shared_ptr<audio::ManualSink> sink_ = std::make_shared<audio::ManualSink>();
  TSoundManager sounds_{sink_};
  TRecordingModal* dialog_ = nullptr;
  TRecordingWindow* panel_ = nullptr;
};

TEST_F(ButtonInputTest, PointerInputMovesThroughTheLooks) {
  enum Step { kMoveOver, kMoveBeside, kDown, kUp, kUpBeside, kHide };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int look;
    bool tracked;
    long presses;
  };
  const Case cases[] = {
      {"move over", {kMoveOver}, TButton::kLookRollover, true, 0},
      {"press", {kDown}, TButton::kLookPressed, true, 0},
      {"press from rollover", {kMoveOver, kDown}, TButton::kLookPressed, true, 0},
      {"release over", {kMoveOver, kDown, kUp}, TButton::kLookRollover, true, 1},
      {"release without a press", {kMoveOver, kUp}, TButton::kLookRollover, true, 0},
      {"leave", {kMoveOver, kMoveBeside}, TButton::kLookNormal, false, 0},
      {"leave while pressed", {kDown, kMoveBeside}, TButton::kLookNormal, false, 0},
      {"release beside", {kDown, kMoveBeside, kUpBeside}, TButton::kLookNormal, false, 0},
      {"release after leaving and coming back", {kDown, kMoveBeside, kMoveOver, kUp}, TButton::kLookRollover, true, 0},
      {"hidden while pressed", {kDown, kHide}, TButton::kLookNormal, false, 0},
      {"hidden while pressed, then released", {kDown, kHide, kUp}, TButton::kLookNormal, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TButton* button = AddButton(c.name);
    WindowEvents().clear();
    for (Step step : c.steps) {
      switch (step) {
        case kMoveOver: Pointer(kEventMouseMove, kOver); break;
        case kMoveBeside: Pointer(kEventMouseMove, kBeside); break;
        case kDown: Pointer(kEventLeftButtonDown, kOver); break;
        case kUp: Pointer(kEventLeftButtonUp, kOver); break;
        case kUpBeside: Pointer(kEventLeftButtonUp, kBeside); break;
        case kHide: button->SetFlags(button->GetFlags() & ~kWindowVisible); break;
      }
    }
    EXPECT_EQ(button->GetState(), c.look);
    EXPECT_EQ(button->GetCurrentLayer(), c.look);
    EXPECT_EQ(dialog_->IsTrackingMouseLeave(button), c.tracked);
    EXPECT_EQ(Presses(), c.presses);
    panel_->RemoveChild(button);
    manager_.SafeDestroyWindow(button);
    manager_.DestroyPendingWindows();
  }
}

TEST_F(ButtonInputTest, AReleaseWhoseCommandPopsTheModalLeavesTheNormalLook) {
  class TPopAction : public TButton::Action {
   public:
    void Execute(TButton*) override { TWindowManager::GetInstance()->PopModal(); }
  };
  TButton* button = AddButton("pop");
  button->SetAction(new TPopAction);
  Pointer(kEventLeftButtonDown, kOver);
  Pointer(kEventLeftButtonUp, kOver);
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_EQ(button->GetState(), TButton::kLookNormal);
  EXPECT_FALSE(dialog_->IsTrackingMouseLeave(button));
}

TEST_F(ButtonInputTest, SoundsPlayOnlyForAButtonThatTakesInput) {
  auto click = RegisterSound("click");
  auto rollover = RegisterSound("roll");
  TButton* button = AddButton("b");
  button->SetSound(TButton::kClickSound, "click");
  button->SetSound(TButton::kRolloverSound, "roll");
  ASSERT_EQ(button->GetSound(TButton::kClickSound), click);
  ASSERT_EQ(button->GetSound(TButton::kRolloverSound), rollover);
  // The voices stay with the sound manager: the sink never moves.
  const auto voices = [this] { return sounds_.GetLiveCount(); };

  Pointer(kEventMouseMove, kOver);
  EXPECT_EQ(voices(), 1u);
  Pointer(kEventMouseMove, TPoint(kOver.x + 1, kOver.y + 1));
  Pointer(kEventLeftButtonDown, kOver);
  EXPECT_EQ(voices(), 1u);
  // The press clicks; back in the rollover look the rollover sounds again.
  Pointer(kEventLeftButtonUp, kOver);
  EXPECT_EQ(voices(), 3u);
  Pointer(kEventMouseMove, kBeside);
  EXPECT_EQ(voices(), 3u);
  // Without the rollover sound a press gives the click alone.
  button->SetSound(TButton::kRolloverSound, "missing");
  EXPECT_EQ(button->GetSound(TButton::kRolloverSound), nullptr);
  Pointer(kEventLeftButtonDown, kOver);
  Pointer(kEventLeftButtonUp, kOver);
  EXPECT_EQ(voices(), 4u);
  button->SetSound(TButton::kRolloverSound, "roll");

  // Disabled, or inside a hidden parent: silent.
  for (TWindow* window : std::vector<TWindow*>{button, panel_}) {
    const uint32_t flags = window->GetFlags();
    window->SetFlags(flags & ~(window == button ? kWindowEnabled : kWindowVisible));
    button->SetState(TButton::kLookRollover);
    EXPECT_TRUE(button->Press());
    button->SetState(TButton::kLookNormal);
    window->SetFlags(flags);
  }
  EXPECT_EQ(voices(), 4u);
  // A refused slot and a sound that does not load leave nothing to play.
  button->SetSound(0, "click");
  EXPECT_TRUE(log_.Mentions("no sound slot 0"));
  button->SetSound(TButton::kClickSound, "missing");
  EXPECT_EQ(button->GetSound(TButton::kClickSound), nullptr);
  button->SetState(TButton::kLookNormal);
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(voices(), 4u);
}

TEST_F(ButtonInputTest, DescriptionsGiveStateImagesFlagsSoundsAndCommands) {
  RegisterTexture("small.png", 10, 10);
  RegisterTexture("wide.png", 30, 5);
  RegisterTexture("tall.png", 20, 20);
  RegisterTexture("extra.png", 50, 50);
  auto click = RegisterSound("click");
  auto rollover = RegisterSound("roll");
  TButton* push = InitButton(
      "{ name = 'push', x = 5, graphics = { 'small.png', 'wide.png', 'tall.png', 'extra.png' }, hflip = true,"
      "  sound = 'click', rolloversound = 'roll', sendToParent = true, close = true, default = true, cancel = true,"
      "  command = function() end }");
  EXPECT_EQ(push->GetName(), "push");
  EXPECT_EQ(ChildNames(push), (Names{"image2", "image1", "image0"}));
  for (int layer = 0; layer < 3; ++layer) {
    ASSERT_EQ(push->GetLayer(layer).Size(), 1);
    TWindow* image = *push->GetLayer(layer).Begin();
    EXPECT_EQ(image->GetName(), TString::Format("image%d", layer));
    EXPECT_EQ(WindowCast<TImage>(image)->GetDrawFlags(), TImage::kImageFlipHorizontal);
  }
  EXPECT_TRUE(push->GetLayer(3).IsEmpty());
  EXPECT_EQ(push->GetRect(), TRect(5, 0, 35, 20));
  // Looks show the layers.
  EXPECT_EQ(push->GetCurrentLayer(), 0);
  const uint32_t keyFlags = kButtonSendToParent | kButtonClose | kButtonDefault | kButtonCancel;
  EXPECT_EQ(push->GetFlags() & (keyFlags | kWindowBeginGroup), keyFlags);
  EXPECT_EQ(push->GetSound(TButton::kClickSound), click);
  EXPECT_EQ(push->GetSound(TButton::kRolloverSound), rollover);
  EXPECT_NE(dynamic_cast<TButton::LuaAction*>(push->GetAction()), nullptr);

  // A toggle that is on uses four images, scaled: layer 1 at rest, 3 under the pointer, 0 while pressed;
  // the press switches it off.
  TRecordingWindow* label = nullptr;
  TButton* toggle = InitButton(
      "{ name = 'toggle', type = 1, on = true, scale = 2, x = 50, y = 50, command = 'not a function',"
      "  graphics = { 'small.png', '', 'wide.png', 'tall.png' } }",
      nullptr, [&label, this](TButton* button) { label = Add(button, "label", TRect(0, 0, 10, 10)); });
  // The "on" look has no picture of its own: it shows the "off" one.
  ASSERT_EQ(toggle->GetLayer(1).Size(), 2);
  const TImage* onImage = nullptr;
  for (TWindow* child : toggle->GetLayer(1)) onImage = onImage != nullptr ? onImage : WindowCast<TImage>(child);
  ASSERT_NE(onImage, nullptr);
  EXPECT_EQ(onImage->GetTexture(), assets_.FindAsset("small.png"));
  EXPECT_EQ(toggle->GetRect(), TRect(50, 50, 110, 90));
  EXPECT_EQ(toggle->GetAction(), nullptr);
  // A label made after the initialisation belongs to every layer.
  for (int layer = 0; layer < 4; ++layer) EXPECT_TRUE(toggle->GetLayer(layer).Find(label) != toggle->GetLayer(layer).End());
  EXPECT_EQ(toggle->GetCurrentLayer(), 1);
  Pointer(kEventMouseMove, TPoint(60, 60));
  EXPECT_EQ(toggle->GetCurrentLayer(), 3);
  Pointer(kEventLeftButtonDown, TPoint(60, 60));
  EXPECT_EQ(toggle->GetCurrentLayer(), 0);
  Pointer(kEventLeftButtonUp, TPoint(60, 60));
  EXPECT_FALSE(toggle->GetToggleState());
  EXPECT_EQ(toggle->GetCurrentLayer(), 2);
  EXPECT_TRUE((label->GetFlags() & kWindowVisible) != 0);
}

TEST_F(ButtonInputTest, AnInitiallyOnRadioButtonThatStartsAGroupSwitchesOffThatGroupOnly) {
  auto* group = Add(dialog_, "group", TRect(0, 0, 100, 100));
  TButton* first = InitButton("{ name = 'first', type = 2, beginGroup = true }", group);
  TButton* second = InitButton("{ name = 'second', type = 2, on = true }", group);
  EXPECT_FALSE(first->GetToggleState());
  first->Press();
  EXPECT_FALSE(second->GetToggleState());
  TButton* third = InitButton("{ name = 'third', type = 2, beginGroup = true, on = true }", group);
  EXPECT_TRUE(first->GetToggleState());
  EXPECT_TRUE(third->GetToggleState());
  EXPECT_NE(third->GetFlags() & kWindowBeginGroup, 0u);
}

TEST_F(ButtonInputTest, ADestroyedPressedButtonIsForgottenByThePointer) {
  TButton* button = AddButton("gone");
  auto* label = Add(button, "label", TRect(0, 0, 10, 10));
  label->recordDraw = true;
  Pointer(kEventLeftButtonDown, kOver);
  ASSERT_TRUE(dialog_->IsTrackingMouseLeave(button));
  delete button;
  EXPECT_TRUE(dialog_->GetMouseLeaveList().IsEmpty());
  // Routing and drawing touch it no more (the sanitizers watch).
  Pointer(kEventMouseMove, kBeside);
  Pointer(kEventMouseMove, kOver);
  Pointer(kEventLeftButtonUp, kOver);
  TRenderer* renderer = TRenderer::GetInstance();
  renderer->PushClipRect(TRect(0, 0, 800, 600));
  EXPECT_TRUE(dialog_->DrawTree(0));
  TRenderer::DestroyInstance();
  EXPECT_EQ(Presses(), 0);
}

// Buttons drawn in each look, read back: a look without a picture of its own shows the normal one (a
// button given one picture never vanishes under the pointer or while pressed, leaving its label alone).
class ButtonPixelTest : public TWidgetPixelFixture {
 protected:
  ButtonPixelTest() : TWidgetPixelFixture(16, 16) {}
};

TEST_F(ButtonPixelTest, ALookWithoutAPictureOfItsOwnShowsTheNormalOne) {
  RegisterPicture("normal.png", 8, 8, kRed);
  RegisterPicture("other.png", 8, 8, kBlue);
  struct Case {
    const char* keys;
    uint32_t normal;
    uint32_t rollover;
    uint32_t pressed;
  };
  const Case cases[] = {
      {"graphics = { 'normal.png' }", kRed, kRed, kRed},
      {"graphics = { 'normal.png', 'other.png' }", kRed, kRed, kBlue},
      {"graphics = { 'normal.png', '', 'other.png' }", kRed, kBlue, kRed},
      {"graphics = { 'normal.png', 'missing.png' }", kRed, kRed, kRed},
      // A toggle that is on: its rollover falls back to the "on" picture, its pressed look shows "off".
      {"type = 1, on = true, graphics = { 'normal.png', 'other.png' }", kBlue, kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* button = Make<TButton>(std::string("{ name = 'b', x = 4, y = 4, ") + c.keys + " }");
    ASSERT_EQ(button->GetRect(), TRect(4, 4, 12, 12));
    const TRect area(4, 4, 12, 12);
    DrawDialog();
    ExpectScreen(area, c.normal, kBlack);
    Pointer(kEventMouseMove, 8, 8);
    ASSERT_EQ(button->GetState(), TButton::kLookRollover);
    DrawDialog();
    ExpectScreen(area, c.rollover, kBlack);
    Pointer(kEventLeftButtonDown, 8, 8);
    ASSERT_EQ(button->GetState(), TButton::kLookPressed);
    DrawDialog();
    ExpectScreen(area, c.pressed, kBlack);
    Pointer(kEventMouseMove, 14, 14);
    Pointer(kEventLeftButtonUp, 14, 14);
    dialog_->RemoveChild(button);
    manager_.SafeDestroyWindow(button);
    manager_.DestroyPendingWindows();
  }
}

// A hit mask from an image file: 3 x 3 pixels over a 30 x 30 button, so each mask pixel covers 10 x 10.
// The texture's rows are longer than the image's.
class ButtonMaskTest : public TTextureFixture {};

TEST_F(ButtonMaskTest, DarkMaskPixelsMissAndAnyChannelOfTwentyHits) {
  UseFiles({{"mask.png", EncodeRgbaPng(3, 3, {0xFF000000u, 0xFF140000u, 0xFF131313u,  //
                                               0xFF000014u, 0x10001400u, 0xFF000000u,  //
                                               0xFF000000u, 0xFF000000u, 0xFFFFFFFFu})}});
  TButton button;
  button.SetSize(30, 30);
  button.SetMask(TTexture::Get("mask.png"));
  // Without a texture the mask stays.
  button.SetMask(nullptr);
  struct Case {
    TPoint point;
    bool hit;
  };
  const Case cases[] = {
      {{5, 5}, false},   {{15, 5}, true},  {{25, 5}, false}, {{5, 15}, true},  {{15, 15}, true}, {{29, 19}, false},
      {{5, 25}, false},  {{29, 29}, true}, {{19, 9}, true},  {{20, 10}, false}, {{30, 5}, false}, {{-1, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(button.OnMouseMove(c.point), c.hit);
    EXPECT_EQ(button.GetState(), c.hit ? TButton::kLookRollover : TButton::kLookNormal);
    // A press on a miss does not stay pressed.
    button.OnMouseLeave();
    EXPECT_TRUE(button.OnMouseDown(c.point));
    EXPECT_EQ(button.GetState(), c.hit ? TButton::kLookPressed : TButton::kLookNormal);
    button.OnMouseLeave();
  }
}

}  // namespace
}  // namespace TS50
