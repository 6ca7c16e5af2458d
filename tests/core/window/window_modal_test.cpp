// Modal layers: hot keys, Enter and Escape with default and cancel buttons, closing, addresses, the
// default focus on presses, clocks under a pushed modal, and the teardown of a modal closed by a button.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/clock.h"
#include "core/base/system_event.h"
#include "core/render/renderer.h"
#include "core/window/button.h"
#include "core/window/message.h"
#include "core/window/window_anim.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

TSystemEvent KeyEvent(int type, int code, int modifiers = 0) {
  TSystemEvent event;
  event.type = type;
  event.code = code;
  event.modifiers = modifiers;
  return event;
}

class ModalTest : public WindowTest {
 protected:
  ModalTest() {
    dialog_ = new TModalWindow;
    dialog_->SetName("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 300));
    panel_->handles = {"message"};
    field_ = Add(dialog_, "field", TRect(500, 0, 600, 50));
    field_->handles = {"message"};
    WindowEvents().clear();
  }

  TButton* AddButton(TWindow* parent, const char* name, uint32_t flags = 0) {
    auto* button = new TButton;
    button->SetName(name);
    button->SetSize(10, 10);
    button->SetFlags(button->GetFlags() | flags);
    parent->AddChild(button, true);
    return button;
  }

  // The messages the panel (the buttons' parent) was offered.
  Names PanelMessages() const {
    Names names;
    for (const std::string& event : WindowEvents()) {
      if (event.rfind("panel:message ", 0) == 0) names.push_back(event.substr(14));
    }
    return names;
  }

  TModalWindow* dialog_ = nullptr;
  TRecordingWindow* panel_ = nullptr;
  TRecordingWindow* field_ = nullptr;
};

TEST(NormalizeHotKeyTest, ModifiersInOneOrderAndSingleKeysUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl-Shift-s", "shift-ctrl-S"}, {"shift-ctrl-S", "shift-ctrl-S"}, {"control-x", "ctrl-X"},
      {"alt-Control-shift-F1", "shift-ctrl-alt-f1"}, {"@Escape", "@escape"}, {"@s", "@S"},
      {"s", "S"}, {"Q", "Q"}, {"Enter", "enter"}, {"PageUp", "pageup"}, {"@", "@"},
      {"ctrl-ctrl-a", "ctrl-A"}, {"shift-@", "shift-@"},
  };
  for (const auto& [text, normal] : cases) EXPECT_EQ(NormalizeHotKey(text), normal) << text;
}

TEST_F(ModalTest, HotKeysPressTheirButtonsWithTheModifiersTheyName) {
  AddButton(panel_, "save");
  AddButton(panel_, "quit");
  dialog_->SetHotKey("s", "save");
  dialog_->SetHotKey("@Escape", "quit");
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'S'));
  EXPECT_EQ(PanelMessages(), Names{"save"});
  EXPECT_TRUE(manager_.TakeSwallowNextCharacter());
  // Shift-S is not stored, nor is @S.
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'S', 1));
  EXPECT_EQ(PanelMessages(), Names{"save"});
  EXPECT_FALSE(manager_.TakeSwallowNextCharacter());
  // "@" keys fire with any modifiers.
  dialog_->SetHotKey("@s", "save");
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'S', 1 | 2));
  manager_.HandleEvent(KeyEvent(kEventKeyDown, kEscape, 4));
  manager_.HandleEvent(KeyEvent(kEventKeyDown, kEscape));
  EXPECT_EQ(PanelMessages(), (Names{"save", "save", "quit", "quit"}));
  // An empty button name removes the key.
  dialog_->SetHotKey("@S", "");
  dialog_->SetHotKey("S", "");
  EXPECT_EQ(dialog_->GetHotKeys().size(), 1u);
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'S'));
  EXPECT_EQ(PanelMessages().size(), 4u);
}

TEST_F(ModalTest, AHotKeyWithoutItsButtonLogsAndStillSwallowsTheCharacter) {
  dialog_->SetHotKey("ctrl-g", "gone");
  dialog_->SetHotKey("ctrl-p", "panel");
  for (int key : {'G', 'P'}) {
    manager_.HandleEvent(KeyEvent(kEventKeyDown, key, 2));
    EXPECT_TRUE(manager_.TakeSwallowNextCharacter());
  }
  EXPECT_TRUE(log_.Mentions("ERROR: Hot key button not found. Button:'gone'"));
  EXPECT_TRUE(log_.Mentions("ERROR: Hot key button not found. Button:'panel'"));
  // The character of the key press is dropped.
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'G', 2));
  manager_.HandleEvent(KeyEvent(kEventChar, 7));
  EXPECT_TRUE(std::none_of(WindowEvents().begin(), WindowEvents().end(),
                           [](const std::string& event) { return event.find(":char") != std::string::npos; }));
}

TEST_F(ModalTest, EnterAndEscapeSendTheShownDefaultAndCancelButtonsPressesOnly) {
  TButton* ok = AddButton(panel_, "ok", kButtonDefault);
  AddButton(panel_, "cancel", kButtonCancel);
  manager_.SetFocus(field_);
  manager_.HandleEvent(KeyEvent(kEventChar, kEnter));
  manager_.HandleEvent(KeyEvent(kEventChar, kEscape));
  // Held down, the keys answer once: their repeats press nothing.
  manager_.HandleEvent(KeyEvent(kEventChar, kEnter, kModifierRepeat));
  manager_.HandleEvent(KeyEvent(kEventChar, kEscape, kModifierRepeat));
  EXPECT_EQ(PanelMessages(), (Names{"ok", "cancel"}));
  // No kDefaultAction follows a button's press.
  EXPECT_TRUE(field_->messageTypes.empty());
  // A hidden default button: the focus window gets kDefaultAction, synchronously.
  ok->SetFlags(ok->GetFlags() & ~kWindowVisible);
  manager_.HandleEvent(KeyEvent(kEventChar, kEnter));
  EXPECT_EQ(field_->messageTypes, std::vector<int32_t>{kDefaultAction});
  EXPECT_EQ(PanelMessages().size(), 2u);
  // Other characters are not the modal's.
  EXPECT_FALSE(dialog_->OnChar("a"));
}

TEST_F(ModalTest, ALaterQualifyingDefaultButtonWins) {
  // Added first, so further back: the walk meets it later.
  auto* back = Add(panel_, "back", TRect(0, 0, 10, 10));
  back->handles = {"message"};
  AddButton(back, "deep", kButtonDefault);
  AddButton(panel_, "front", kButtonDefault);
  EXPECT_TRUE(dialog_->OnChar(TString(static_cast<uint32_t>(kEnter))));
  manager_.ProcessMessages();
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "back:message deep"), 1);
  EXPECT_TRUE(PanelMessages().empty());
}

TEST_F(ModalTest, WithoutAFocusKDefaultActionGoesToTheModal) {
  manager_.SetFocus(nullptr);
  auto* listener = Add(dialog_, "listener");
  listener->handles = {"message"};
  dialog_->SetDefaultFocus(listener);
  manager_.SetFocus(nullptr);
  EXPECT_TRUE(dialog_->OnChar(TString(static_cast<uint32_t>(kEscape))));
  // Not handled by the modal, it reaches the default-focus window.
  EXPECT_EQ(listener->messageTypes, std::vector<int32_t>{kDefaultAction});
}

TEST_F(ModalTest, CloseMessagesPopUpToTheNamedModal) {
  auto* inner = new TModalWindow;
  manager_.PushModal(inner);
  // An empty name is not handled; an unknown one pops nothing but starts the top clock.
  auto* closeEmpty = new TMessage(kCloseWindow);
  EXPECT_FALSE(inner->OnMessage(closeEmpty));
  delete closeEmpty;
  inner->GetClock()->Pause();
  TMessage unknown(kCloseWindow, "nobody");
  EXPECT_TRUE(inner->OnMessage(&unknown));
  EXPECT_EQ(manager_.GetTopModal(), inner);
  EXPECT_FALSE(inner->GetClock()->IsPaused());
  // Named by the lower modal's name: that one goes, and the one above it moves down onto the root.
  manager_.PostMessage(new TMessage(kCloseWindow, "dialog"));
  manager_.ProcessMessages();
  EXPECT_EQ(manager_.GetTopModal(), inner);
  EXPECT_EQ(inner->GetParent(), root_);
  EXPECT_NE(root_->GetChildren().Find(inner), root_->GetChildren().End());
  manager_.DestroyPendingWindows();
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "panel:deleted"), 1);
  // A close button on the root screen closes nothing.
  manager_.PostMessage(new TMessage(kCloseWindow, root_->GetId()));
  manager_.ProcessMessages();
  EXPECT_EQ(manager_.GetTopModal(), inner);
  EXPECT_TRUE(log_.Mentions("A close message names the root screen"));
  manager_.PopModal();
  manager_.PostMessage(new TMessage(kCloseWindow, "_screen_"));
  manager_.ProcessMessages();
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

TEST_F(ModalTest, AModalPostsItsIdWhenItGoes) {
  auto* listener = Add(root_, "listener");
  listener->handles = {"message"};
  root_->SetDefaultFocus(listener);
  const TString id = dialog_->GetId();
  manager_.PopModal();
  manager_.DestroyPendingWindows();
  manager_.ProcessMessages();
  EXPECT_EQ(listener->messageTypes, std::vector<int32_t>{kModalClosed});
  EXPECT_EQ(WindowEvents().back(), std::string("listener:message ") + id.CStr());
}

TEST_F(ModalTest, AddressMessagesOpenTheBrowserAndAreHandled) {
  TShellServicesDouble shell(&manager_);
  for (const char* name : {"http=https://example.org/help", "http="}) {
    auto* message = new TMessage(kGeneric, name);
    EXPECT_TRUE(dialog_->OnMessage(message)) << name;
    delete message;
  }
  EXPECT_EQ(shell.launchedUrls, std::vector<std::string>{"https://example.org/help"});
  TMessage other(kGeneric, "https://example.org/");
  EXPECT_FALSE(dialog_->OnMessage(&other));
}

TEST_F(ModalTest, APressNoWindowTookGivesTheFocusBackToTheDefault) {
  dialog_->SetDefaultFocus(field_);
  manager_.SetFocus(panel_);
  EXPECT_TRUE(dialog_->OnMouseDown(TPoint(700, 500)));
  EXPECT_EQ(manager_.GetFocus(), field_);
  EXPECT_FALSE(dialog_->OnMouseDown(TPoint(700, 500)));
}

TEST_F(ModalTest, PostChildrenInitFitsTheModalToItsChildren) {
  auto* small = new TModalWindow;
  Add(small, "wide", TRect(0, 0, 120, 10));
  Add(small, "tall", TRect(0, 0, 10, 90));
  TWindowStyle style(nullptr);
  small->PostChildrenInit(style);
  EXPECT_EQ(small->GetRect(), TRect(0, 0, 120, 90));
  delete small;
}

TEST_F(ModalTest, ALowerModalsAnimationsPauseUnderAPushedModal) {
  panel_->ScheduleAnimation(10, TAnimTask::kFromNow);
  auto* upper = new TModalWindow;
  upper->SetName("upper");
  manager_.PushModal(upper);
  clock_.Advance(50);
  dialog_->RunTasks(TTask::kUpdatePass);
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "panel:animate"), 0);
  manager_.DoPopModal("upper");
  clock_.Advance(20);
  dialog_->RunTasks(TTask::kUpdatePass);
  EXPECT_GE(std::count(WindowEvents().begin(), WindowEvents().end(), "panel:animate"), 1);
}

TEST_F(ModalTest, ATrackedCloseButtonPressedByAHotKeyPopsItsModalAndGoesCleanly) {
  // The close message bubbles from the focus (the button) up to the modal.
  panel_->handles.clear();
  TButton* close = AddButton(panel_, "close", kButtonClose | kButtonDefault);
  auto* image = new TRecordingWindow("image");
  close->AddChild(image, true);
  close->SetState(TButton::kLookRollover);
  close->TrackMouseLeave(true);
  dialog_->SetDefaultFocus(close);
  dialog_->SetHotKey("x", "close");
  dialog_->ScheduleAnimation(10, TAnimTask::kFromNow);
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'X'));
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_EQ(LuaString("gReturnValue"), "close");
  // The next event deletes the modal; then input, another Enter and a frame touch nothing of it.
  manager_.HandleEvent(KeyEvent(kEventMouseMove, 0));
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "image:deleted"), 1);
  manager_.HandleEvent(KeyEvent(kEventChar, kEnter));
  manager_.HandleEvent(KeyEvent(kEventKeyDown, 'X'));
  clock_.Advance(20);
  root_->RunTasks(TTask::kUpdatePass);
  TRenderer* renderer = TRenderer::GetInstance();
  renderer->PushClipRect(TRect(0, 0, 800, 600));
  EXPECT_TRUE(root_->DrawTree(0));
  TRenderer::DestroyInstance();
}

}  // namespace
}  // namespace TS50
