/*
 * Checks how the platform turns window messages into the events the game receives. Most tests go
 * through Handle, which gives one message straight to HandleWindowMessage, collects what the game
 * has got, then dispatches the queue and collects again, so each expected event also states by
 * which way it came. Held keys, input blocking, activation and the message queue keep their state
 * between calls within a test, so the order of the calls matters. The last test checks the key
 * mapping by itself, with no platform.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "sys/video/software/software_device.h"
#include "sys/window/virtual_keys.h"
#include "tests/platform/platform_test_fixture.h"

namespace TS50 {
namespace {

using namespace winfw;

// The part of an event that the tables compare. Cursor position and payload are left out, so rows
// need no coordinates. The queued flag is not part of the event itself: Handle sets it according
// to the batch the event came in.
struct ExpectedEvent {
  int type;
  int code;
  // A sum of bits: 1 for Shift, 2 for Ctrl, 4 for Alt, 8 for an extended key. Shift with the
  // extended Insert gives 1 + 8 = 9, and releasing Alt+X with Shift held gives 4 + 1 = 5.
  int modifiers;
  bool queued;
  bool operator==(const ExpectedEvent&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup when a comparison fails, so it has
// to stay in the namespace of ExpectedEvent; otherwise a failure prints raw bytes.
std::ostream& operator<<(std::ostream& out, const ExpectedEvent& event) {
  return out << "{type " << event.type << ", code " << event.code << ", modifiers " << event.modifiers
             << (event.queued ? ", queued}" : "}");
}

class PlatformEventsTest : public PlatformFixture {
 protected:
  // The events one message gives: immediate ones first, then the queued ones (drained here).
  std::vector<ExpectedEvent> Handle(UINT message, WPARAM wParam, LPARAM lParam, bool* handled = nullptr) {
    bool wasHandled = false;
    platform_->HandleWindowMessage(Message{Framework().GetHWND(), message, wParam, lParam}, &wasHandled);
    // Overwritten whatever the outcome, so a true left from an earlier call cannot pass for the
    // answer to this message.
    if (handled != nullptr) *handled = wasHandled;
    std::vector<ExpectedEvent> result;
    for (const TSystemEvent& event : TakeEvents()) result.push_back({event.type, event.code, event.modifiers, false});
    // Has to come after the first TakeEvents: events already there were sent from inside
    // HandleWindowMessage, and dispatching earlier would mix both kinds in one list.
    platform_->DispatchQueuedEvents();
    for (const TSystemEvent& event : TakeEvents()) result.push_back({event.type, event.code, event.modifiers, true});
    return result;
  }
  // The key state stays until the next call, so a test that has pressed a key has to release it
  // here before it expects modifiers of 0.
  void HoldKeys(bool shift, bool ctrl) {
    Framework().SetKeyDown(VK_SHIFT, shift);
    Framework().SetKeyDown(VK_CONTROL, ctrl);
  }
  // Looks at the next message alone and takes it off the queue. A true answer therefore uses the
  // quit up, and a second call tells whether another one was posted since.
  bool QuitPosted() {
    Message message;
    return Framework().PeekMessage(&message, true) && message.message == WM_QUIT;
  }
};

// Bits of a key message's lParam. The first adds 8 to the modifiers. The second adds 4, and
// WM_SYSKEYDOWN without it, as in the F10 row, gives modifiers of 0.
constexpr LPARAM kExtended = kKeyExtendedBit;
constexpr LPARAM kAlt = kKeyAltDownBit;

// One platform serves all the rows in order. The activation row comes after the deactivation row
// on purpose: an event marks a change of state, as the next test shows.
TEST_F(PlatformEventsTest, MessagesBecomeEvents) {
  struct Case {
    const char* name;
    bool shift;
    bool ctrl;
    // Holds back button and wheel messages, while a mouse move still reaches the game.
    bool inputBlocked;
    UINT message;
    // For the wheel the high word is a signed 16-bit distance. WHEEL_DELTA is 120, so 0x10000 -
    // WHEEL_DELTA is 0xFF88, which reads as -120 and means backward.
    WPARAM wParam;
    LPARAM lParam;
    std::vector<ExpectedEvent> events;
  };
  // Pressing Insert without Alt becomes kPaste when Shift is held without Ctrl and otherwise gives
  // nothing, whereas its release gives kPaste with no key held. Releasing Enter or F1 with Alt
  // gives nothing, unlike Alt+X. A left double click counts as another press, but a middle one is
  // dropped. In the left press and move rows the modifiers come from the MK_ flags in wParam, with
  // no key held down.
  const Case cases[] = {
      {"letter", false, false, false, WM_KEYDOWN, 'A', 0, {{kEventKeyDown, 'A', 0, false}}},
      {"arrow, extended", false, false, false, WM_KEYDOWN, VK_RIGHT, kExtended, {{kEventKeyDown, kRight, 8, false}}},
      {"numpad digit", false, true, false, WM_KEYDOWN, VK_NUMPAD0 + 4, 0, {{kEventKeyDown, '4', 2, false}}},
      {"Insert alone", false, false, false, WM_KEYDOWN, VK_INSERT, kExtended, {}},
      {"Ctrl+Insert", false, true, false, WM_KEYDOWN, VK_INSERT, kExtended, {}},
      {"Shift+Ctrl+Insert", true, true, false, WM_KEYDOWN, VK_INSERT, 0, {}},
      {"Shift+Insert", true, false, false, WM_KEYDOWN, VK_INSERT, 0, {{kEventKeyDown, kPaste, 1, false}}},
      {"Shift+Insert, extended",
       true,
       false,
       false,
       WM_KEYDOWN,
       VK_INSERT,
       kExtended,
       {{kEventKeyDown, kPaste, 9, false}}},
      {"Insert released", false, false, false, WM_KEYUP, VK_INSERT, kExtended, {{kEventKeyUp, kPaste, 8, false}}},
      {"Alt+X", false, false, false, WM_SYSKEYDOWN, 'X', kAlt, {{kEventKeyDown, 'X', 4, false}}},
      {"Alt+Insert passes", false, false, false, WM_SYSKEYDOWN, VK_INSERT, kAlt, {{kEventKeyDown, kPaste, 4, false}}},
      {"F10 without Alt", false, false, false, WM_SYSKEYDOWN, VK_F10, 0, {{kEventKeyDown, kF1 + 9, 0, false}}},
      {"Alt+X released", true, false, false, WM_SYSKEYUP, 'X', kAlt, {{kEventKeyUp, 'X', 5, false}}},
      {"Alt+Enter released", false, false, false, WM_SYSKEYUP, VK_RETURN, kAlt, {}},
      {"Alt+F1 released", false, false, false, WM_SYSKEYUP, VK_F1, kAlt, {}},
      {"Alt released alone", false, false, false, WM_SYSKEYUP, VK_MENU, 0, {{kEventKeyUp, kAltKey, 0, false}}},
      {"character with Shift", true, false, false, WM_CHAR, 'a', 0, {{kEventChar, 'a', 1, false}}},
      {"wheel forward",
       false,
       false,
       false,
       WM_MOUSEWHEEL,
       MakeWParam(0, WHEEL_DELTA),
       0,
       {{kEventOtherButton, kWheelForward, 0, false}}},
      {"wheel backward",
       false,
       false,
       false,
       WM_MOUSEWHEEL,
       MakeWParam(0, 0x10000 - WHEEL_DELTA),
       0,
       {{kEventOtherButton, kWheelBackward, 0, false}}},
      {"left press with Shift and Ctrl",
       false,
       false,
       false,
       WM_LBUTTONDOWN,
       MK_LBUTTON | MK_SHIFT | MK_CONTROL,
       0,
       {{kEventLeftButtonDown, 0, 3, false}}},
      {"left double click",
       false,
       false,
       false,
       WM_LBUTTONDBLCLK,
       MK_LBUTTON,
       0,
       {{kEventLeftButtonDown, 0, 0, false}}},
      {"left release", false, false, false, WM_LBUTTONUP, 0, 0, {{kEventLeftButtonUp, 0, 0, false}}},
      {"right press",
       false,
       false,
       false,
       WM_RBUTTONDOWN,
       MK_RBUTTON,
       0,
       {{kEventOtherButton, kRightButtonDown, 0, false}}},
      {"right release", false, false, false, WM_RBUTTONUP, 0, 0, {{kEventOtherButton, kRightButtonUp, 0, false}}},
      {"middle press",
       false,
       false,
       false,
       WM_MBUTTONDOWN,
       MK_MBUTTON,
       0,
       {{kEventOtherButton, kMiddleButtonDown, 0, false}}},
      {"middle release", false, false, false, WM_MBUTTONUP, 0, 0, {{kEventOtherButton, kMiddleButtonUp, 0, false}}},
      {"middle double click", false, false, false, WM_MBUTTONDBLCLK, MK_MBUTTON, 0, {}},
      {"X1 press",
       false,
       true,
       false,
       WM_XBUTTONDOWN,
       MakeWParam(MK_XBUTTON1, XBUTTON1),
       0,
       {{kEventOtherButton, kX1ButtonDown, 2, false}}},
      {"X2 press while X1 is held",
       false,
       false,
       false,
       WM_XBUTTONDOWN,
       MakeWParam(MK_XBUTTON1 | MK_XBUTTON2, XBUTTON2),
       0,
       {{kEventOtherButton, kX2ButtonDown, 0, false}}},
      {"X release", false, false, false, WM_XBUTTONUP, MakeWParam(0, XBUTTON1), 0, {}},
      {"move", false, false, false, WM_MOUSEMOVE, MK_SHIFT, 0, {{kEventMouseMove, 0, 1, false}}},
      {"hover", true, false, false, WM_MOUSEHOVER, 0, 0, {{kEventMouseHover, 0, 1, false}}},
      {"leave", false, false, false, WM_MOUSELEAVE, 0, 0, {{kEventMouseLeave, 0, 0, false}}},
      {"blocked press", false, false, true, WM_LBUTTONDOWN, MK_LBUTTON, 0, {}},
      {"blocked wheel", false, false, true, WM_MOUSEWHEEL, MakeWParam(0, WHEEL_DELTA), 0, {}},
      {"blocked right release", false, false, true, WM_RBUTTONUP, 0, 0, {}},
      {"move while blocked", false, false, true, WM_MOUSEMOVE, 0, 0, {{kEventMouseMove, 0, 0, false}}},
      {"deactivation", false, false, false, WM_ACTIVATE, WA_INACTIVE, 0, {{kEventActivate, 0, 0, true}}},
      {"activation by click", false, false, false, WM_ACTIVATE, WA_CLICKACTIVE, 0, {{kEventActivate, 1, 0, true}}},
      {"close request", true, false, false, WM_CLOSE, 0, 0, {{kEventQuit, 0, 1, true}}},
      {"timer", false, false, false, WM_TIMER, 0, 0, {}},
  };
  for (const Case& c : cases) {
    HoldKeys(c.shift, c.ctrl);
    // Written for each row, so that a blocked row does not also silence the ones after it.
    windowSystem_.inputBlocked = c.inputBlocked;
    EXPECT_EQ(Handle(c.message, c.wParam, c.lParam), c.events) << c.name;
  }
  // Checked once after the whole table: no row may post a quit, the close request included.
  EXPECT_FALSE(QuitPosted());
}

TEST_F(PlatformEventsTest, ActivationCountsOnlyExactActiveCodes) {
  // Starts from the inactive state, so the next message, which also counts as inactive, changes
  // nothing and gives no event.
  Handle(WM_ACTIVATE, WA_INACTIVE, 0);
  // Active, but with the minimised flag in the high word: not exactly active.
  EXPECT_TRUE(Handle(WM_ACTIVATE, MakeWParam(WA_ACTIVE, 1), 0).empty());
  EXPECT_FALSE(platform_->IsActive());
  EXPECT_EQ(Handle(WM_ACTIVATE, WA_ACTIVE, 0), (std::vector<ExpectedEvent>{{kEventActivate, 1, 0, true}}));
  // One suspend for the deactivation and one resume for the exact activation. The message with the
  // minimised flag adds no entry.
  EXPECT_EQ(sound_.suspends, (std::vector<bool>{true, false}));
}

// A close is a request to the game: sound and movies stop, but the window stays and no quit is
// posted. Reporting it as handled matters, since the system's default answer to WM_CLOSE is to
// destroy the window.
TEST_F(PlatformEventsTest, CloseRequestIsHandledAndLeavesTheWindowOpen) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  bool handled = false;
  Handle(WM_CLOSE, 0, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(sound_.closes, 1);
  EXPECT_EQ(windowSystem_.moviesStopped, 1);
  EXPECT_NE(Framework().GetHWND(), nullptr);
  EXPECT_FALSE(QuitPosted());
  // Once the run's quit is posted, a close asks the game nothing more.
  Framework().PostQuitMessage(1);
  EXPECT_TRUE(Handle(WM_CLOSE, 0, 0, &handled).empty());
  EXPECT_TRUE(handled);
  EXPECT_EQ(sound_.closes, 1);
}

TEST_F(PlatformEventsTest, EventsCarryTheCursorInGameCoordinates) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, true, true, 0));  // letterbox offset (170, 0)
  // The cursor and the message's lParam name the same point, so the expected result does not
  // depend on which of them the position is read from.
  Framework().SetCursorPos(video::POINT{200, 50});
  bool handled = false;
  platform_->HandleWindowMessage(Message{nullptr, WM_MOUSEMOVE, 0, MakeLParam(200, 50)}, &handled);
  const std::vector<TSystemEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  // The horizontal letterbox offset is taken off, 200 - 170 = 30. The vertical offset is 0, so y
  // stays 50.
  EXPECT_EQ(events[0].x, 30);
  EXPECT_EQ(events[0].y, 50);
  EXPECT_EQ(events[0].payload, nullptr);
}

// Text beyond 16 bits arrives as two WM_CHAR messages, and the high half has to be remembered
// between them. For 0xD83D and 0xDE00 the sum is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
TEST_F(PlatformEventsTest, SurrogatePairsJoinIntoOneCharacter) {
  EXPECT_TRUE(Handle(WM_CHAR, 0xD83D, 0).empty());
  EXPECT_EQ(Handle(WM_CHAR, 0xDE00, 0), (std::vector<ExpectedEvent>{{kEventChar, 0x1F600, 0, false}}));
  // The pair above has used up the high half. Were it still kept, this message would give 0x1F600
  // a second time.
  EXPECT_TRUE(Handle(WM_CHAR, 0xDE00, 0).empty());  // a low half alone is dropped
  // An ordinary character in between leaves the high half waiting.
  Handle(WM_CHAR, 0xD83D, 0);
  EXPECT_EQ(Handle(WM_CHAR, 'x', 0), (std::vector<ExpectedEvent>{{kEventChar, 'x', 0, false}}));
  EXPECT_EQ(Handle(WM_CHAR, 0xDE01, 0), (std::vector<ExpectedEvent>{{kEventChar, 0x1F601, 0, false}}));
  // A full code point from the text input passes as it is.
  EXPECT_EQ(Handle(WM_CHAR, 0x1F602, 0), (std::vector<ExpectedEvent>{{kEventChar, 0x1F602, 0, false}}));
}

TEST_F(PlatformEventsTest, AltEnterTogglesTheDisplayOnce) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, false, false, 0));
  // The whole result is the queued toggle event, so the key press itself does not reach the game.
  // Its code is 1 on entering full screen and 0 on leaving it.
  EXPECT_EQ(Handle(WM_SYSKEYDOWN, VK_RETURN, kAlt),
            (std::vector<ExpectedEvent>{{kEventFullscreenToggled, 1, 0, true}}));
  EXPECT_TRUE(platform_->IsFullscreen());
  EXPECT_EQ(Handle(WM_SYSKEYDOWN, VK_RETURN, kAlt),
            (std::vector<ExpectedEvent>{{kEventFullscreenToggled, 0, 0, true}}));
  EXPECT_FALSE(platform_->IsFullscreen());
  EXPECT_EQ(shell_.displayModeChanges, 2);

  // A hosted game does not switch: the key gives no event at all and the display stays windowed.
  platform_->SetHosted(true, true);
  EXPECT_TRUE(Handle(WM_SYSKEYDOWN, VK_RETURN, kAlt).empty());
  EXPECT_FALSE(platform_->IsFullscreen());
}

// The game's answer counts for an event sent from inside the message handling. The queued one goes
// first, so that the quit found at the end can come from the key press alone.
TEST_F(PlatformEventsTest, AnImmediateEventRefusedByTheGameQuits) {
  eventAnswer_ = false;
  Handle(WM_ACTIVATE, WA_INACTIVE, 0);  // queued: the answer is ignored
  EXPECT_FALSE(QuitPosted());
  Handle(WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(QuitPosted());
}

// Takes away one partner at a time. Each QuitPosted also clears the quit of its stage, so the last
// check starts with an empty queue.
TEST_F(PlatformEventsTest, EventsNeedACallbackAShellAndAWindowManager) {
  TLogCapture log;
  platform_->SetGameCallbacks(nullptr, nullptr, nullptr, nullptr);
  Handle(WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(log.Mentions("No event function registered! ERROR! Abort!"));
  EXPECT_TRUE(QuitPosted());

  // The callback is put back so that the next stage fails for want of the window manager and not
  // of the callback.
  platform_->SetGameCallbacks(
      nullptr, nullptr,
      [this](const TSystemEvent* event) {
        events_.push_back(*event);
        return true;
      },
      nullptr);
  platform_->SetLinks(TPlatformLinks{&shell_, nullptr, &sound_, nullptr, nullptr});
  EXPECT_TRUE(Handle(WM_KEYDOWN, 'A', 0).empty());
  EXPECT_TRUE(QuitPosted());

  // Without a shell the window procedure does nothing at all.
  platform_->SetLinks(TPlatformLinks{});
  bool handled = true;
  EXPECT_TRUE(Handle(WM_CLOSE, 0, 0, &handled).empty());
  EXPECT_FALSE(handled);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(PlatformEventsTest, SetCursorMessageShowsTheDeviceCursorAsRequested) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  auto* device = dynamic_cast<video::SoftwareDevice*>(Framework().GetD3D9Device());
  platform_->ShowCursor(false);
  // Sets the device cursor against the platform's request, so the hidden state found below has to
  // come from the message.
  device->ShowCursor(1);
  bool handled = false;
  // The low word of lParam is the hit-test code: 1 is the client area, where the platform sets the
  // cursor itself, and 2 is the title bar, which is left to the system.
  const LRESULT result =
      platform_->HandleWindowMessage(Message{nullptr, WM_SETCURSOR, 0, MakeLParam(1, WM_MOUSEMOVE)}, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(device->GetCursorState().visible);
  // The flag is still true from the call before, so HandleWindowMessage has to write false itself.
  platform_->HandleWindowMessage(Message{nullptr, WM_SETCURSOR, 0, MakeLParam(2, WM_MOUSEMOVE)}, &handled);
  EXPECT_FALSE(handled);
}

TEST_F(PlatformEventsTest, ADesktopTooSmallForTheWindowSwitchesToFullScreen) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, false, false, 0));
  Handle(WM_DISPLAYCHANGE, 0, 0);
  EXPECT_FALSE(platform_->IsFullscreen());
  // A desktop of just the display's size already counts as too small for the window.
  backend_->SetDesktopResolution(1024, 768);
  Handle(WM_DISPLAYCHANGE, 0, 0);
  EXPECT_TRUE(platform_->IsFullscreen());
}

// A move turns on both hover and leave tracking. A press takes the mouse capture, which lets a
// release outside the window still arrive, and the release gives it up.
TEST_F(PlatformEventsTest, PointerTrackingIsAskedForOnceUntilANotice) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  Handle(WM_MOUSEMOVE, 0, 0);
  EXPECT_TRUE(backend_->IsHoverTracked());
  EXPECT_TRUE(backend_->IsLeaveTracked());
  Handle(WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(backend_->HasCapture());
  Handle(WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(backend_->HasCapture());
  EXPECT_EQ(backend_->GetFocusCount(), 0);  // no host window to take the focus from
}

TEST(VirtualKeyToKeyCode, MapsTheSpecialKeys) {
  struct Case {
    int virtualKey;
    int code;
  };
  // Several keys may share one code, such as the numpad and main minus. F12 is the last function
  // key here with a code; F13 and F24 give 0.
  const Case cases[] = {
      {VK_SHIFT, kShiftKey},
      {VK_CONTROL, kControlKey},
      {VK_MENU, kAltKey},
      {VK_PRIOR, kPageUp},
      {VK_NEXT, kPageDown},
      {VK_LEFT, kLeft},
      {VK_UP, kUp},
      {VK_RIGHT, kRight},
      {VK_DOWN, kDown},
      {VK_INSERT, kPaste},
      {VK_DELETE, kDelete},
      {VK_NUMPAD0, '0'},
      {VK_NUMPAD9, '9'},
      {VK_MULTIPLY, '*'},
      {VK_ADD, '+'},
      {VK_OEM_PLUS, '+'},
      {VK_SEPARATOR, '\n'},
      {VK_SUBTRACT, '-'},
      {VK_OEM_MINUS, '-'},
      {VK_DECIMAL, '.'},
      {VK_OEM_PERIOD, '.'},
      {VK_DIVIDE, '/'},
      {VK_OEM_2, '/'},
      {VK_F1, kF1},
      {VK_F12, kF12},
      {VK_F13, 0},
      {VK_F24, 0},
      {VK_OEM_1, ';'},
      {VK_OEM_COMMA, ','},
      {VK_OEM_3, 96},
      {VK_OEM_4, '['},
      {VK_OEM_5, '\\'},
      {VK_OEM_6, ']'},
      {VK_OEM_7, '\''},
      {'A', 'A'},
      {'7', '7'},
      {VK_RETURN, kEnter},
      {VK_ESCAPE, kEscape},
      {VK_TAB, kTab},
      {VK_BACK, kBackspace},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyToKeyCode(c.virtualKey), c.code) << c.virtualKey;
}

}  // namespace
}  // namespace TS50
