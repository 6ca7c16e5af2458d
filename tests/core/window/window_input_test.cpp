// Hit testing, dispatch inside a window tree, and the manager's routing of input events.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "core/window/message.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

TSystemEvent Event(int type, int x, int y, int code = 0, int modifiers = 0) {
  TSystemEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  event.code = code;
  event.modifiers = modifiers;
  return event;
}

TSystemEvent Key(int type, int code, int modifiers = 0) { return Event(type, 0, 0, code, modifiers); }

// A window that takes the keyboard focus on a left press, as a text edit does.
class TFocusableWindow : public TRecordingWindow {
 public:
  explicit TFocusableWindow(const char* name) : TRecordingWindow(name) { flags_ |= kWindowFocusable; }
};

// Presses a hot key on Ctrl+key or on any F1, as a modal's hot key does: the key press's own character
// is to be dropped.
class THotKeyWindow : public TRecordingWindow {
 public:
  using TRecordingWindow::TRecordingWindow;
  bool OnKeyDown(int8_t key, uint32_t modifiers) override {
    TRecordingWindow::OnKeyDown(key, modifiers);
    if ((modifiers & kModifierCtrl) == 0 && key != 'S') return false;
    TWindowManager::GetInstance()->SwallowNextCharacter();
    return true;
  }
};

// Records a press it holds ending without its release.
class TPressHoldingWindow : public TRecordingWindow {
 public:
  using TRecordingWindow::TRecordingWindow;
  void OnPressEnded() override { Record("press ended"); }
};

class WindowInputTest : public WindowTest {
 protected:
  // A layer below, and the dialog over it: a panel at (100, 100) holding a picture with a detail in it
  // and, in front of the picture, a button.
  WindowInputTest() {
    under_ = new TRecordingModal("under");
    manager_.PushModal(under_);
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(100, 100, 300, 300));
    picture_ = Add(panel_, "picture", TRect(0, 0, 200, 200));
    detail_ = Add(picture_, "detail", TRect(40, 40, 80, 80));
    button_ = Add(panel_, "button", TRect(50, 50, 100, 100));
    WindowEvents().clear();
  }

  // The names of the messages the window named "focus" was sent.
  static Names Messages() {
    Names messages;
    for (const std::string& event : WindowEvents()) {
      if (event.rfind("focus:message ", 0) == 0) messages.push_back(event.substr(event.find(' ') + 1));
    }
    return messages;
  }

  TRecordingModal* under_;
  TRecordingModal* dialog_;
  TRecordingWindow* panel_;
  TRecordingWindow* picture_;
  TRecordingWindow* detail_;
  TRecordingWindow* button_;
};

TEST_F(WindowInputTest, AnUnhandledPressFallsThroughBehindThenUpButNeverPastTheModal) {
  struct Case {
    const char* name;
    std::vector<TRecordingWindow*> handling;
    std::vector<TRecordingWindow*> hidden;
    std::vector<TRecordingWindow*> disabled;
    Names expected;
  };
  const Case cases[] = {
      {"the button takes it", {button_}, {}, {}, {"button:down 10,10"}},
      {"the window behind, deepest first", {picture_}, {}, {}, {"button:down 10,10", "detail:down 20,20", "picture:down 60,60"}},
      {"nobody: up to the modal",
       {},
       {},
       {},
       {"button:down 10,10", "detail:down 20,20", "picture:down 60,60", "panel:down 60,60", "dialog:down 160,160"}},
      {"a hidden button is not hit", {}, {button_}, {}, {"detail:down 20,20", "picture:down 60,60", "panel:down 60,60", "dialog:down 160,160"}},
      {"nothing inside a disabled panel is hit", {}, {}, {panel_}, {"dialog:down 160,160"}},
      {"nor inside a hidden one", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TRecordingWindow* window : {panel_, picture_, detail_, button_}) {
      window->handles = std::count(c.handling.begin(), c.handling.end(), window) != 0 ? std::set<std::string>{"down"}
                                                                                     : std::set<std::string>{};
      uint32_t flags = window->GetFlags() | kWindowVisible | kWindowEnabled;
      if (std::count(c.hidden.begin(), c.hidden.end(), window) != 0) flags &= ~kWindowVisible;
      if (std::count(c.disabled.begin(), c.disabled.end(), window) != 0) flags &= ~kWindowEnabled;
      window->SetFlags(flags);
    }
    if (c.expected.empty()) panel_->SetFlags(panel_->GetFlags() & ~kWindowVisible);
    WindowEvents().clear();
    manager_.HandleEvent(Event(kEventLeftButtonDown, 160, 160));
    Names presses;
    for (const std::string& event : WindowEvents()) {
      if (event.find(":down ") != std::string::npos) presses.push_back(event);
    }
    EXPECT_EQ(presses, c.expected.empty() ? Names{"dialog:down 160,160"} : c.expected);
  }
}

TEST_F(WindowInputTest, HitTestingFindsTheDeepestQualifyingWindow) {
  EXPECT_EQ(dialog_->WindowAtPoint(TPoint(160, 160), -1), button_);
  EXPECT_EQ(dialog_->WindowAtPoint(TPoint(145, 145), -1), detail_);
  EXPECT_EQ(dialog_->WindowAtPoint(TPoint(299, 299), -1), picture_);
  EXPECT_EQ(dialog_->WindowAtPoint(TPoint(300, 300), -1), dialog_);
  EXPECT_EQ(dialog_->WindowAtPoint(TPoint(160, 160), 2), nullptr);
  // From the second child on, the button is skipped.
  EXPECT_EQ(panel_->ChildAtPointFrom(1, TPoint(60, 60)), picture_);
  EXPECT_EQ(panel_->ChildAtPointFrom(2, TPoint(60, 60)), panel_);
}

TEST_F(WindowInputTest, ALeftPressMovesTheFocusToTheNearestFocusableWindow) {
  auto* edit = Add<TFocusableWindow>(dialog_, "edit", TRect(400, 100, 500, 150));
  auto* label = Add(edit, "label", TRect(0, 0, 50, 50));
  // Through a child: the press counts as handled although nobody took it.
  const TSystemEvent press = Event(kEventLeftButtonDown, 10, 10);
  EXPECT_TRUE(label->DispatchEvent(press, false));
  EXPECT_EQ(manager_.GetFocus(), edit);
  EXPECT_EQ(edit->focusCalls, 1);
  EXPECT_EQ(WindowEvents(), Names{"label:down 10,10"});
  // Already the focus: an ordinary press, falling through to the modal.
  WindowEvents().clear();
  EXPECT_FALSE(label->DispatchEvent(press, false));
  EXPECT_EQ(edit->focusCalls, 1);
  EXPECT_EQ(WindowEvents(), (Names{"label:down 10,10", "edit:down 10,10", "dialog:down 410,110"}));
  // A hidden focusable window does not take the focus.
  manager_.SetFocus(nullptr);
  edit->SetFlags(edit->GetFlags() & ~kWindowVisible);
  EXPECT_FALSE(label->DispatchEvent(press, false));
  EXPECT_EQ(manager_.GetFocus(), nullptr);
}

TEST_F(WindowInputTest, AWindowThatSkippedTheBaseInitIsReportedOnce) {
  button_->SetFlags(button_->GetFlags() | kWindowInitPending | kWindowPostInitPending);
  manager_.HandleEvent(Event(kEventMouseMove, 160, 160));
  manager_.HandleEvent(Event(kEventMouseMove, 161, 161));
  int initErrors = 0;
  int postInitErrors = 0;
  for (const std::string& line : log_.Texts()) {
    initErrors += line.find("being used before TWindow::Init() was called in the base class") != std::string::npos;
    postInitErrors += line.find("being used before TWindow::PostChildrenInit() was called") != std::string::npos;
  }
  EXPECT_EQ(initErrors, 1);
  EXPECT_EQ(postInitErrors, 1);
  EXPECT_TRUE(log_.Mentions("ERROR: TWindow[button]"));
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "button:move 11,11"), 1);
}

TEST_F(WindowInputTest, ATrackedDraggedWindowKeepsMovesFarOutsideIt) {
  button_->TrackMouseLeave(true);
  button_->handles = {"move"};
  manager_.HandleEvent(Event(kEventMouseMove, 700, 500));
  EXPECT_EQ(WindowEvents(), (Names{"button:leave", "button:move 550,350"}));
  // A tracked window that lets the move go: it falls through from there, and the window under the
  // pointer gets it too.
  button_->handles.clear();
  WindowEvents().clear();
  manager_.HandleEvent(Event(kEventMouseMove, 700, 500));
  EXPECT_EQ(WindowEvents(),
            (Names{"button:leave", "button:move 550,350", "panel:move 600,400", "dialog:move 700,500", "dialog:move 700,500"}));
}

TEST_F(WindowInputTest, ATrackedButtonHearsTheLeaveOnceAndNotTheMove) {
  button_->TrackMouseLeave(true);
  button_->untrackOnLeave = true;
  manager_.HandleEvent(Event(kEventMouseMove, 290, 290));
  manager_.HandleEvent(Event(kEventMouseMove, 291, 291));
  EXPECT_EQ(WindowEvents(), (Names{"button:leave", "picture:move 190,190", "panel:move 190,190", "dialog:move 290,290",
                                   "picture:move 191,191", "panel:move 191,191", "dialog:move 291,291"}));
  // Leaving the application window tells every tracked window.
  picture_->TrackMouseLeave(true);
  WindowEvents().clear();
  manager_.HandleEvent(Event(kEventMouseLeave, 0, 0));
  EXPECT_EQ(WindowEvents(), Names{"picture:leave"});
}

TEST_F(WindowInputTest, OverlaysGetPointerEventsFirstWhileEnabledAndVisible) {
  auto* overlay = new TRecordingWindow("overlay");
  overlay->SetSize(50, 50);
  overlay->handles = {"down"};
  EXPECT_TRUE(manager_.AddOverlayWindow(overlay));
  // Anywhere, also outside its rectangle.
  manager_.HandleEvent(Event(kEventLeftButtonDown, 160, 160));
  EXPECT_EQ(WindowEvents(), Names{"overlay:down 160,160"});
  for (uint32_t off : {static_cast<uint32_t>(kWindowVisible), static_cast<uint32_t>(kWindowEnabled)}) {
    overlay->SetFlags((overlay->GetFlags() | kWindowVisible | kWindowEnabled) & ~off);
    WindowEvents().clear();
    manager_.HandleEvent(Event(kEventLeftButtonDown, 160, 160));
    EXPECT_EQ(WindowEvents().front(), "button:down 10,10");
  }
  EXPECT_TRUE(manager_.RemoveOverlayWindow(overlay));
  EXPECT_FALSE(manager_.RemoveOverlayWindow(overlay));
  delete overlay;
}

TEST_F(WindowInputTest, InputNobodyTookBecomesAPressAnyKeyMessage) {
  auto* focus = Add(dialog_, "focus", TRect(600, 0, 700, 50));
  manager_.SetFocus(focus);
  struct Case {
    TSystemEvent event;
    Names messages;
  };
  const Case cases[] = {
      {Event(kEventLeftButtonUp, 160, 160), {"mouse:up"}},
      {Key(kEventKeyDown, kF1), {"key:F1"}},
      {Key(kEventKeyDown, 'A'), {"raw:A"}},
      {Key(kEventKeyDown, kEscape), {std::string("raw:") + '\x1b'}},
      {Key(kEventKeyUp, 'A'), {}},
      {Key(kEventChar, 'a'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.type * 1000 + c.event.code);
    WindowEvents().clear();
    manager_.HandleEvent(c.event);
    EXPECT_EQ(Messages(), c.messages);
  }
  // Taken by a window: nothing is posted.
  button_->handles = {"up"};
  focus->handles = {"key"};
  WindowEvents().clear();
  manager_.HandleEvent(Event(kEventLeftButtonUp, 160, 160));
  manager_.HandleEvent(Key(kEventKeyDown, kF1));
  EXPECT_EQ(Messages(), Names{});
  // Without a focus window an unhandled key goes to the top modal and posts nothing.
  manager_.SetFocus(nullptr);
  WindowEvents().clear();
  manager_.HandleEvent(Key(kEventKeyDown, 'B'));
  EXPECT_EQ(WindowEvents(), Names{"dialog:key 66 0"});
}

// The release ends the held press wherever it lands: a holder it does not reach (a window in front of
// it took the release, or it went to nothing) hears the press end once, and the next press starts free.
// A loss of focus ends the press before any release comes.
TEST_F(WindowInputTest, AReleaseEndsTheHeldPressWhereverItLands) {
  auto* item = Add<TPressHoldingWindow>(panel_, "item", TRect(120, 120, 200, 200));
  auto* menu = Add(dialog_, "menu", TRect(400, 400, 500, 450));
  menu->handles = {"up"};
  struct Case {
    const char* name;
    TPoint release;
    bool itemTakesRelease;
    Names events;
    bool focusLostFirst = false;
  };
  const Case cases[] = {
      {"over the holder, which takes it", {250, 250}, true, {"item:down 30,30", "item:up 30,30"}},
      {"over the holder, which lets it go on", {250, 250}, false, {"item:down 30,30", "item:up 30,30"}},
      {"over a window in front that takes it", {410, 410}, false, {"item:down 30,30", "menu:up 10,10", "item:press ended"}},
      {"over nothing", {700, 550}, true, {"item:down 30,30", "item:press ended"}},
      // The press ended as the focus went; the release is then a click's like any other.
      {"over the holder, the window having lost the focus", {250, 250}, true,
       {"item:down 30,30", "item:press ended", "item:up 30,30"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item->handles = c.itemTakesRelease ? std::set<std::string>{"down", "up"} : std::set<std::string>{"down"};
    WindowEvents().clear();
    manager_.HandleEvent(Event(kEventLeftButtonDown, 250, 250));
    ASSERT_EQ(manager_.GetPressHolder(), item);
    // Regaining it ends nothing.
    manager_.HandleEvent(Event(kEventActivate, 250, 250, 1));
    ASSERT_EQ(manager_.GetPressHolder(), item);
    if (c.focusLostFirst) {
      manager_.HandleEvent(Event(kEventActivate, 250, 250, 0));
      EXPECT_EQ(manager_.GetPressHolder(), nullptr);
    }
    manager_.HandleEvent(Event(kEventLeftButtonUp, c.release.x, c.release.y));
    EXPECT_EQ(manager_.GetPressHolder(), nullptr);
    Names seen;
    std::copy_if(WindowEvents().begin(), WindowEvents().end(), std::back_inserter(seen), [](const std::string& event) {
      return event.rfind("item:", 0) == 0 || event.rfind("menu:", 0) == 0;
    });
    EXPECT_EQ(seen, c.events);
  }
}

TEST_F(WindowInputTest, AHotKeySwallowsOnlyTheCharacterOfItsOwnKeyPress) {
  auto* edit = Add<THotKeyWindow>(dialog_, "edit", TRect(600, 0, 700, 50));
  manager_.SetFocus(edit);
  // S makes a character: it is dropped, wherever it goes.
  manager_.HandleEvent(Key(kEventKeyDown, 'S'));
  manager_.SetFocus(button_);
  manager_.HandleEvent(Key(kEventChar, 's'));
  manager_.SetFocus(edit);
  // Ctrl+S makes none: the next key press and its character arrive whole.
  manager_.HandleEvent(Key(kEventKeyDown, 'S', kModifierCtrl));
  manager_.HandleEvent(Key(kEventKeyDown, 'A'));
  manager_.HandleEvent(Key(kEventChar, 'a'));
  Names seen;
  std::copy_if(WindowEvents().begin(), WindowEvents().end(), std::back_inserter(seen),
               [](const std::string& event) { return event.rfind("edit:", 0) == 0; });
  EXPECT_EQ(seen, (Names{"edit:key 83 0", "edit:key 83 2", "edit:key 65 0", "edit:message raw:A", "edit:char a"}));
}

TEST_F(WindowInputTest, EventsWithoutAWindowOperation) {
  manager_.HandleEvent(Event(kEventActivate, 160, 160, 1));
  manager_.HandleEvent(Event(kEventFullscreenToggled, 160, 160, 1));
  EXPECT_EQ(WindowEvents(), Names{});
  // A close request with no window script set changes nothing.
  TWindowManager bare;
  TWindowManager::SetStandaloneInstance(&bare);
  bare.PushModal(new TRecordingModal("bare"));
  bare.HandleEvent(Event(kEventQuit, 0, 0));
  bare.Shutdown();
  TWindowManager::SetStandaloneInstance(&manager_);
  EXPECT_EQ(WindowEvents(), Names{"bare:deleted"});
}

}  // namespace
}  // namespace TS50
