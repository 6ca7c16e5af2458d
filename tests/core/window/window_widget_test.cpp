// Layered windows, pictures and the press half of buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/asset_manager.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/layered_window.h"
#include "core/window/message.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Reads the window's own bit, which is what layers switch; a hidden ancestor makes no difference
// here.
bool IsVisible(const TWindow* window) { return (window->GetFlags() & kWindowVisible) != 0; }

// The names of the visible children, front first.
Names VisibleChildren(const TWindow* window) {
  Names names;
  for (TWindow* child : window->GetChildren()) {
    if (IsVisible(child)) names.push_back(child->GetName().CStr());
  }
  return names;
}

using LayeredWindowTest = WindowTest;

// A new layered window starts on layer 0. Selecting a layer hides the children and then shows
// those on that layer's list, so membership is fixed by the layer that was current at AddChild and
// not by later selections.
TEST_F(LayeredWindowTest, ChildrenBelongToTheLayerCurrentWhenTheyWereAdded) {
  auto* layered = new TLayeredWindow(2);
  root_->AddChild(layered, true);
  Add(layered, "zero");
  layered->SelectLayer(1);
  EXPECT_EQ(VisibleChildren(layered), Names{});
  Add(layered, "one");
  layered->SelectLayer(TLayeredWindow::kAllLayers);
  // Added while all layers are selected, this child joins the list of both layers, so it shows
  // under either. As the newest child it also comes first in the names.
  Add(layered, "all");
  struct Case {
    int layer;
    Names visible;
  };
  const Case cases[] = {
      {0, {"all", "zero"}},
      {1, {"all", "one"}},
      // All layers: the list of layer 0, which holds what was added under 0 and under all.
      {TLayeredWindow::kAllLayers, {"all", "zero"}},
      {1, {"all", "one"}},
  };
  for (const Case& c : cases) {
    layered->SelectLayer(c.layer);
    EXPECT_EQ(VisibleChildren(layered), c.visible) << c.layer;
    EXPECT_EQ(layered->GetCurrentLayer(), c.layer);
  }
  // Selecting the current layer again changes no flag.
  TWindow* zero = layered->FindChildWindow("zero", 1);
  // The bit is set by hand behind the layer's back. If selecting layer 1 again were not a no-op,
  // it would hide this child, which is on layer 0 alone.
  zero->SetFlags(zero->GetFlags() | kWindowVisible);
  layered->SelectLayer(1);
  EXPECT_TRUE(IsVisible(zero));
  // A child added under another layer stays visible until the next selection.
  EXPECT_EQ(VisibleChildren(layered), (Names{"all", "one", "zero"}));
}

TEST_F(LayeredWindowTest, ALayerOutsideTheRangeIsRefused) {
  auto* layered = new TLayeredWindow(2);
  root_->AddChild(layered, true);
  Add(layered, "zero");
  // With two layers, 2 is the first index past the end and -2 the first below kAllLayers. A
  // refused selection logs the valid range and leaves the current layer and the visible children
  // alone.
  for (int layer : {2, -2, 1000, -1000}) {
    layered->SelectLayer(layer);
    EXPECT_TRUE(log_.Mentions("SelectLayer: layer " + std::to_string(layer) + " is outside -1..1")) << layer;
    EXPECT_EQ(layered->GetCurrentLayer(), 0);
    EXPECT_EQ(VisibleChildren(layered), Names{"zero"});
  }
  // Later children still join layer 0.
  Add(layered, "later");
  EXPECT_EQ(layered->GetLayer(0).Size(), 2);
  EXPECT_EQ(layered->GetLayer(1).Size(), 0);
  // A layered window without layers keeps its children out of every list.
  auto* none = new TLayeredWindow(-3);
  root_->AddChild(none, true);
  Add(none, "loose");
  none->SelectLayer(TLayeredWindow::kAllLayers);
  EXPECT_EQ(VisibleChildren(none), Names{});
}

TEST_F(LayeredWindowTest, RemovedAndDestroyedChildrenLeaveEveryLayer) {
  auto* layered = new TLayeredWindow(3);
  root_->AddChild(layered, true);
  layered->SelectLayer(TLayeredWindow::kAllLayers);
  // Both children are added under all layers, so each is on three lists and has to leave all
  // three.
  TRecordingWindow* removed = Add(layered, "removed");
  TRecordingWindow* deleted = Add(layered, "deleted");
  layered->RemoveChild(removed);
  // A direct delete skips RemoveChild, so the child's destruction must take it off the lists as
  // well. A pointer left behind would be written through by the next selection, which sets flags.
  delete deleted;
  for (int layer = 0; layer < 3; ++layer) EXPECT_EQ(layered->GetLayer(layer).Size(), 0) << layer;
  // Selecting touches neither (the sanitizers watch).
  layered->SelectLayer(2);
  layered->SelectLayer(0);
  EXPECT_TRUE(IsVisible(removed));
  // After RemoveChild the window has no parent to delete it, so the test hands it to the manager.
  manager_.SafeDestroyWindow(removed);
}

// A cast succeeds for the window's own class and for its base classes, so a button also casts to
// TLayeredWindow. A window of another class, or null, gives null.
TEST_F(LayeredWindowTest, WindowCastFollowsTheClassChain) {
  auto* button = new TButton;
  TWindow* asWindow = button;
  EXPECT_EQ(WindowCast<TButton>(asWindow), button);
  EXPECT_EQ(WindowCast<TLayeredWindow>(asWindow), button);
  EXPECT_EQ(WindowCast<TButton>(static_cast<TWindow*>(root_)), nullptr);
  EXPECT_EQ(WindowCast<TButton>(nullptr), nullptr);
  const std::unique_ptr<TWindow> created(CreateWindowOfClass(TButton::ClassId()));
  EXPECT_STREQ(created->GetClassName(), "TButton");
  // A layered window has no create function in its class record, so it cannot be made by class as
  // the button above was.
  EXPECT_EQ(TLayeredWindow::ClassId()->create, nullptr);
  // This button never joined a tree, so nothing else deletes it.
  delete button;
}

// Pictures over test textures registered under their exact names, on an 800 x 600 display.
class ImageTest : public WindowTest {
 protected:
  ImageTest() {
    host_.displayMode.width = 800;
    host_.displayMode.height = 600;
    TRenderHost::Install(&host_);
  }
  // The host is a member of this fixture, so it is uninstalled here, before the member is
  // destroyed and the installed pointer would dangle.
  ~ImageTest() override { TRenderHost::Install(nullptr); }

  std::shared_ptr<TTexture> Register(const char* name, int width, int height, bool alpha) {
    auto texture = TTestTexture::Make(nullptr, width, height, width, height, alpha ? kTexAlpha : 0);
    assets_.RegisterAsset(name, texture, false);
    // Keeps the textures in the order of registration, so that a test can pick one by index.
    textures_.push_back(texture);
    return texture;
  }

  // A picture initialised from the Lua description.
  TImage* Init(const std::string& description) {
    auto* image = new TImage;
    root_->AddChild(image, true);
    auto table = Lua(description);
    // The style gets a bare pointer to the table, so the table must be declared first and live
    // until Init is done.
    TWindowStyle style(table.get());
    image->Init(style);
    return image;
  }

  static bool IsOpaque(const TWindow* window) { return (window->GetFlags() & kWindowOpaque) != 0; }

  TTestRenderHost host_;
  TAssetManager assets_;
  std::vector<std::shared_ptr<TTexture>> textures_;
};

TEST_F(ImageTest, TheWindowTakesTheTexturesSizeTimesItsScale) {
  auto* image = new TImage;
  root_->AddChild(image, true);
  image->SetTexture(Register("wide.png", 200, 100, false), 1.5f);
  EXPECT_EQ(image->GetRect(), TRect(0, 0, 300, 150));
  // Turning swaps the sides of the window and keeps its corner: 300 x 150 becomes 150 x 300. The
  // setting stays on for the next texture.
  image->SetRotated(true);
  EXPECT_EQ(image->GetRect(), TRect(0, 0, 150, 300));
  // 1.5 goes up to 2, rotated or not.
  image->SetTexture(Register("three.png", 3, 3, false), 0.5f);
  EXPECT_EQ(image->GetRect(), TRect(0, 0, 2, 2));
  // Without a texture the size is the layout's.
  TImage* empty = Init("{ w = 40, h = 30 }");
  EXPECT_EQ(empty->GetRect(), TRect(0, 0, 40, 30));
  EXPECT_FALSE(IsOpaque(empty));
  EXPECT_NE(empty->GetFlags() & kWindowScreenBit, 0u);
}

// The options become part of the asset name: a question mark, then each option with a trailing
// comma, alpha before mipmap. The same picture with other options is therefore another asset. A
// picture is opaque only without the alpha option, without an alpha channel and at alpha 1.
TEST_F(ImageTest, OptionsNameTheTextureAndDecideOpacity) {
  Register("pic.png?alpha,mipmap,", 10, 10, true);
  Register("pic.png?mipmap,", 10, 10, false);
  Register("pic.png?alpha,", 10, 10, false);
  Register("pic.png", 10, 10, true);
  Register("plain.jpg", 20, 10, false);
  struct Case {
    const char* description;
    const char* texture;
    bool opaque;
  };
  const Case cases[] = {
      {"{ image = 'pic.png', alpha = true, mipmap = true }", "pic.png?alpha,mipmap,", false},
      {"{ image = 'pic.png', mipmap = true }", "pic.png?mipmap,", true},
      // "alpha" is never opaque, even over a texture without an alpha channel.
      {"{ image = 'pic.png', alpha = true }", "pic.png?alpha,", false},
      // A texture with an alpha channel is not opaque either.
      {"{ image = 'pic.png' }", "pic.png", false},
      {"{ image = 'plain.jpg' }", "plain.jpg", true},
  };
  for (const Case& c : cases) {
    TImage* image = Init(c.description);
    EXPECT_EQ(image->GetTexture(), assets_.FindAsset(c.texture)) << c.description;
    EXPECT_EQ(IsOpaque(image), c.opaque) << c.description;
  }
  // The 20 x 10 picture is turned, so it covers 10 x 20 from x = 5, which ends at 15, 20. The
  // flips go into the draw flags and leave the size alone.
  TImage* image = Init("{ image = 'plain.jpg', hflip = true, vflip = true, rotate = true, x = 5 }");
  EXPECT_EQ(image->GetDrawFlags(), TImage::kImageFlipHorizontal | TImage::kImageFlipVertical);
  EXPECT_EQ(image->GetRect(), TRect(5, 0, 15, 20));
  // Alpha below 1 uncovers; 1 covers again only without an alpha channel.
  image->SetAlpha(0.5f);
  EXPECT_FALSE(IsOpaque(image));
  image->SetAlpha(1.0f);
  EXPECT_TRUE(IsOpaque(image));
  // Index 3 is the fourth texture registered above, "pic.png" with an alpha channel, so full alpha
  // no longer makes the window opaque.
  image->SetTexture(textures_[3], 1.0f);
  image->SetAlpha(1.0f);
  EXPECT_FALSE(IsOpaque(image));
}

// The factors are display size over texture size: 800 / 400 and 600 / 300 give 2 for the small
// picture, 800 / 1024 and 600 / 768 give 0.78125 for the large one.
TEST_F(ImageTest, AutoscaleFitsThePictureToTheDisplay) {
  Register("small.png", 400, 300, false);
  Register("large.png", 1024, 768, false);
  struct Case {
    const char* description;
    float scale;
  };
  const Case cases[] = {
      {"{ image = 'small.png', autoscale = true }", 2.0f},
      // sy = 0.78125 is not above 1: sx is taken.
      {"{ image = 'large.png', autoscale = true }", 0.78125f},
      // A scale of its own turns autoscale off.
      {"{ image = 'small.png', autoscale = true, scale = 0.5 }", 0.5f},
      {"{ image = 'small.png' }", 1.0f},
  };
  // Exact comparison of floats works here because each expected scale is a sum of powers of two;
  // 0.78125 is 25 / 32.
  for (const Case& c : cases) EXPECT_EQ(Init(c.description)->GetScale(), c.scale) << c.description;
}

class ImagePixelTest : public TRenderFixture {
 protected:
  ImagePixelTest() : TRenderFixture({8, 8}) {}
};

TEST_F(ImagePixelTest, AFlippedTurnedPictureFillsItsTurnedRectangle) {
  // texel(x, y) of a 4 x 2 picture.
  const std::vector<uint32_t> texels = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000,
                                        0xFF001000, 0xFF002000, 0xFF003000, 0xFF004000};
  TImage image;
  // The position is set first and survives, since SetTexture and SetRotated change the size from
  // the kept corner. The 4 x 2 picture then ends as 2 wide and 4 high at 2, 1.
  image.MoveTo(2, 1);
  image.SetTexture(MakeTexture(4, 2, texels, 0), 1.0f);
  image.SetDrawFlags(TImage::kImageFlipHorizontal);
  image.SetRotated(true);
  ASSERT_EQ(image.GetRect(), TRect(2, 1, 4, 5));
  // The same black is expected outside the picture, so a pixel drawn past the rectangle shows up.
  ClearScreen(0xFF000000);
  ASSERT_TRUE(renderer_->BeginDraw());
  image.DrawTree(0);
  renderer_->EndDraw();
  // Turned a quarter clockwise: screen column sx shows picture row 1 - sx, screen row sy picture column
  // sy; the flip mirrors the columns.
  ExpectScreen(
      TRect(2, 1, 4, 5),
      [&texels](int x, int y) {
        const int sx = x - 2;
        const int sy = y - 1;
        // At screen pixel 2, 1 both sx and sy are 0, giving index 1 * 4 + 3 = 7, the last texel.
        // Its right neighbour has sx = 1 and index 3, the end of the first row.
        return texels[static_cast<size_t>((1 - sx) * 4 + (3 - sy))];
      },
      0xFF000000);
}

class ButtonTest : public WindowTest {
 protected:
  ButtonTest() {
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 300));
    // The panel takes messages, so presses below it are recorded under its name. Setting up the
    // windows may record events too, which are cleared so that tests start from an empty list.
    panel_->handles = {"message"};
    WindowEvents().clear();
  }

  TButton* AddButton(TWindow* parent, const char* name, int kind = TButton::kPush, uint32_t flags = 0) {
    auto* button = new TButton;
    button->SetName(name);
    button->SetKind(kind);
    // The extra flags are added to the button's own word; passing them alone would clear its
    // settable defaults.
    button->SetFlags(button->GetFlags() | flags);
    parent->AddChild(button, true);
    return button;
  }

  // The recorded messages of one window.
  static Names MessagesOf(const std::string& window) {
    Names names;
    const std::string prefix = window + ":message ";
    for (const std::string& event : WindowEvents()) {
      // A match at position 0 means the event starts with the prefix, so "panel:message r3" yields
      // "r3" for the panel while other windows and other events are passed over.
      if (event.rfind(prefix, 0) == 0) names.push_back(event.substr(prefix.size()));
    }
    return names;
  }

  TRecordingModal* dialog_ = nullptr;
  TRecordingWindow* panel_ = nullptr;
};

// Records the toggle state it sees, and can take the button out of the tree.
class TRecordingAction : public TButton::Action {
 public:
  void Execute(TButton* button) override {
    // The state is read before any detaching, so it shows what a command sees at the moment it
    // runs.
    seen.push_back(button->GetToggleState());
    if (!detach) return;
    button->GetParent()->RemoveChild(button);
    // The button is still inside its own press here, so it may only be queued for deletion.
    // Deleting it at once would leave Press working on freed memory.
    TWindowManager::GetInstance()->SafeDestroyWindow(button);
  }
  std::vector<bool> seen;
  bool detach = false;
};

// While off, look n shows layer n. While on, looks 0 and 1 swap their layers and look 2 takes
// layer 3. Push buttons use the plain mapping.
TEST_F(ButtonTest, EachLookShowsTheLayerOfItsKindAndToggleState) {
  struct Case {
    int kind;
    bool on;
    int look;
    int layer;
  };
  const Case cases[] = {
      {TButton::kPush, false, 0, 0}, {TButton::kPush, false, 1, 1}, {TButton::kPush, false, 2, 2},
      {TButton::kToggle, false, 0, 0}, {TButton::kToggle, false, 1, 1}, {TButton::kToggle, false, 2, 2},
      {TButton::kToggle, true, 0, 1}, {TButton::kToggle, true, 1, 0}, {TButton::kToggle, true, 2, 3},
      {TButton::kRadio, true, 0, 1}, {TButton::kRadio, true, 1, 0}, {TButton::kRadio, true, 2, 3},
      // Other kinds keep whatever layer is shown.
      {5, false, 1, 3}, {-1, true, 2, 3},
  };
  for (const Case& c : cases) {
    auto* button = AddButton(panel_, "b", c.kind);
    // Starting from layer 3 makes the last two cases meaningful: a kind without a mapping must
    // still show 3 after its look changes.
    button->SelectLayer(3);
    if (c.on) button->Toggle();
    button->SetState(c.look);
    EXPECT_EQ(button->GetCurrentLayer(), c.layer) << c.kind << " " << c.on << " " << c.look;
    EXPECT_EQ(button->GetState(), c.look);
  }
  // The kind is a signed 4-bit field.
  auto* button = AddButton(panel_, "k", 15);
  // Four set bits read as a signed field are -1. Of 0x12 below only the low four bits are kept,
  // which are 2, the radio kind.
  EXPECT_EQ(button->GetKind(), -1);
  button->SetKind(0x12);
  EXPECT_EQ(button->GetKind(), TButton::kRadio);
  // Looks beyond rollover are not stored.
  button->SetState(3);
  // Look 3 is ignored, so the button keeps the normal look it was created with.
  EXPECT_EQ(button->GetState(), TButton::kLookNormal);
}

// A group runs from a button with kWindowBeginGroup to just before the next one, in the order the
// buttons were added. Here that makes r1 to r3 and r4 to r5.
TEST_F(ButtonTest, PressingARadioButtonSwitchesOffItsGroupOnly) {
  std::vector<TButton*> radios;
  for (const char* name : {"r1", "r2", "r3", "r4", "r5"}) {
    // The name is compared as a std::string; two char pointers would compare addresses, not text.
    const bool begins = name == std::string("r1") || name == std::string("r4");
    radios.push_back(AddButton(panel_, name, TButton::kRadio, begins ? static_cast<uint32_t>(kWindowBeginGroup) : 0u));
    // Every radio starts on, a state the group would not reach by presses, so that each one
    // switched off by a press can be seen.
    radios.back()->Toggle();
  }
  const auto states = [&radios] {
    std::vector<bool> on;
    for (TButton* radio : radios) on.push_back(radio->GetToggleState());
    return on;
  };
  EXPECT_TRUE(radios[2]->Press());
  // Pressing r3 switches off r1 and r2 and leaves r3 on. r4 and r5 are in the next group and stay
  // on until r5 is pressed, which switches off r4 alone.
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true, true}));
  radios[4]->Press();
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true, false, true}));
  // A press only queues its message. The panel hears both here, in the order of the presses.
  manager_.ProcessMessages();
  EXPECT_EQ(MessagesOf("panel"), (Names{"r3", "r5"}));
  // Buttons before the first group start are in no group.
  auto* loose = new TRecordingWindow("loose");
  dialog_->AddChild(loose, true);
  TButton* a = AddButton(loose, "a", TButton::kRadio);
  TButton* b = AddButton(loose, "b", TButton::kRadio);
  AddButton(loose, "start", TButton::kRadio, kWindowBeginGroup);
  a->Toggle();
  // Neither button belongs to a group, so pressing b switches b on without switching a off.
  b->Press();
  EXPECT_TRUE(a->GetToggleState());
  EXPECT_TRUE(b->GetToggleState());
}

TEST_F(ButtonTest, AToggleButtonsCommandSeesTheStateFromBeforeThePress) {
  TButton* toggle = AddButton(panel_, "toggle", TButton::kToggle);
  auto* action = new TRecordingAction;
  toggle->SetAction(action);
  toggle->Press();
  toggle->Press();
  // The command runs before the state flips, so the first press shows off and the second shows on.
  // After the two presses the button is off again.
  EXPECT_EQ(action->seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(toggle->GetToggleState());
  manager_.ProcessMessages();
  EXPECT_EQ(MessagesOf("panel"), (Names{"toggle", "toggle"}));
}

TEST_F(ButtonTest, AClosingButtonClosesItsModalAndLeavesItsName) {
  dialog_->handles = {"message"};
  TButton* close = AddButton(dialog_, "close", TButton::kPush, kButtonClose);
  // The result is false because the press closes the modal, which tells the caller to stop working
  // with the button.
  EXPECT_FALSE(close->SendPressMessages());
  EXPECT_EQ(LuaString("gReturnValue"), "close");
  manager_.ProcessMessages();
  // The close message is queued before the press message and carries the dialog's id as its name,
  // while the press carries the button's name. The dialog still receives both, in that order.
  EXPECT_EQ(MessagesOf("dialog"), (Names{dialog_->GetId().CStr(), "close"}));
  EXPECT_EQ(dialog_->messageTypes, (std::vector<int32_t>{kCloseWindow, kButtonPress}));
}

TEST_F(ButtonTest, ACloseButtonWithoutAScriptStillPostsItsClose) {
  TWindowManager bare;
  // The button finds its manager through the global instance, so the scriptless one must be
  // installed before the press.
  TWindowManager::SetStandaloneInstance(&bare);
  auto* screen = new TScreen;
  bare.SetRootWindow(screen);
  auto* close = new TButton;
  close->SetName("close");
  close->SetFlags(close->GetFlags() | kButtonClose);
  screen->AddChild(close, true);
  EXPECT_FALSE(close->SendPressMessages());
  // Without a script there is nowhere to store the return value, but the close and the press are
  // both queued.
  EXPECT_EQ(bare.GetQueuedMessageCount(), 2u);
  // The manager is shut down while it is still the installed instance. The fixture's own is put
  // back before the local one goes out of scope.
  bare.Shutdown();
  TWindowManager::SetStandaloneInstance(&manager_);
}

TEST_F(ButtonTest, ACommandThatDetachesTheButtonPostsOnlyToTheParentModal) {
  // The dialog sits on an outer modal, which send-to-parent buttons address.
  auto* outer = new TRecordingModal("outer");
  outer->handles = {"message"};
  // The fixture's dialog is popped to make room for the outer modal beneath a new one. The dialog
  // and panel pointers are then set again, since the old ones belong to the popped dialog.
  manager_.PopModal();
  manager_.PushModal(outer);
  dialog_ = new TRecordingModal("dialog");
  manager_.PushModal(dialog_);
  panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 300));
  panel_->handles = {"message"};
  WindowEvents().clear();
  for (uint32_t flags : {0u, static_cast<uint32_t>(kButtonSendToParent)}) {
    TButton* button = AddButton(panel_, flags != 0 ? "toParent" : "plain", static_cast<int>(TButton::kPush), flags);
    auto* action = new TRecordingAction;
    action->detach = true;
    button->SetAction(action);
    button->SetState(TButton::kLookPressed);
    button->TrackMouseLeave(true);
    EXPECT_FALSE(button->Press());
    // The detached button can still be read because its deletion is pending. Its press must still
    // end cleanly: the pressed look is reset and the dialog no longer tracks it.
    EXPECT_EQ(button->GetState(), TButton::kLookNormal);
    EXPECT_FALSE(dialog_->IsTrackingMouseLeave(button));
  }
  manager_.ProcessMessages();
  // With its parent gone the button has no way to the panel, so the plain one posts nothing there.
  // The other is addressed to the modal below the dialog, which does not depend on the button's
  // place in the tree.
  EXPECT_EQ(MessagesOf("panel"), Names{});
  EXPECT_EQ(MessagesOf("outer"), Names{"toParent"});
  // The detached buttons go with the next update.
  manager_.DestroyPendingWindows();
  EXPECT_TRUE(panel_->GetChildren().IsEmpty());
}

TEST_F(ButtonTest, ALuaCommandGetsTheButtonNameWhole) {
  // The name holds a closing long bracket, an assignment, a comment opener and a quote. Pasted
  // into Lua source it would end the string early and run the assignment, so it has to reach the
  // script as a value.
  const char* name = "a]]; gInjected = true; --[[\"";
  TButton* button = AddButton(panel_, "");
  button->SetName(name);
  lua_State* L = script_.GetLuaState();
  // The chunk leaves its function on top of the Lua stack, where TLuaFunction picks it up in the
  // next statement, so nothing may be pushed in between.
  luaL_dostring(L, "return function() end");
  button->SetAction(new TButton::LuaAction(new TLuaFunction(L)));
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(LuaString("GetButtonName()"), name);
  // The global was never set, which shows that no part of the name ran as code.
  EXPECT_EQ(LuaString("tostring(gInjected)"), "nil");
  // The script, which does not wait, queues the action message and the command.
  EXPECT_EQ(LuaString("gMessageQueue[#gMessageQueue].name"), std::string("LuaAction:") + name);
  EXPECT_EQ(LuaString("type(gCommandQueue[#gCommandQueue])"), "function");
}

// The command removes the dialog that holds the button while the press is under way. Press notices
// this, resets the rollover look and returns false, although the button itself was not detached
// from its panel.
TEST_F(ButtonTest, APressThatPopsTheModalResetsTheLook) {
  class TPopAction : public TButton::Action {
   public:
    void Execute(TButton*) override { TWindowManager::GetInstance()->PopModal(); }
  };
  TButton* button = AddButton(panel_, "pop");
  button->SetAction(new TPopAction);
  button->SetState(TButton::kLookRollover);
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(button->GetState(), TButton::kLookNormal);
  EXPECT_EQ(manager_.GetTopModal(), root_);
  manager_.ProcessMessages();
  // The popped dialog is kept until here, so the button could still be read after the press; the
  // queued messages are handled before the pending windows go.
  manager_.DestroyPendingWindows();
}

}  // namespace
}  // namespace TS50
