/*
 * Feeds hand-made SDL events and invented clock times to an SdlInputAdapter and checks the
 * Windows-style messages that come out, so neither a window nor a real clock is needed. The
 * builders fill in an SDL_Event; the fixture hands it to the adapter and returns what that one
 * call produced. Direct answers to an event come from Translate, while messages that depend on
 * time or on a changed pointer state come from Tick. The adapter remembers modifiers, pointer,
 * tracking requests and timers between calls, so the order of calls within a test matters.
 */
#include "sys/window/sdl/sdl_input_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sys/window/virtual_keys.h"

namespace TS50::winfw {
namespace {

// SDL reports the modifiers as they stand after the key event, so a caller passes KMOD_LALT with
// the press of Alt but KMOD_NONE with its release. Nothing here derives them from the key.
SDL_Event KeyEvent(bool down, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event TextEvent(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event starts zeroed and one byte less than the array is copied, so the text stays
  // terminated. A longer string is cut there, possibly inside a UTF-8 sequence.
  std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
  return event;
}

// The buttons argument is a mask such as SDL_BUTTON_LMASK, whereas ButtonEvent takes a button's
// number such as SDL_BUTTON_LEFT. Both are plain integers, so the compiler does not catch a
// mix-up.
SDL_Event MotionEvent(int x, int y, Uint32 buttons = 0) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.state = buttons;
  return event;
}

// SDL counts presses in quick succession in clicks. The adapter takes a double click from this
// count, not from the times of the presses, so a test can ask for one without a first press.
SDL_Event ButtonEvent(bool down, Uint8 button, Uint8 clicks, int x, int y) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.type = event.type;
  event.button.button = button;
  event.button.clicks = clicks;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// No pointer position is set: the position in a wheel message has to come from an earlier event.
// With flipped set, the sign of y means the opposite direction.
SDL_Event WheelEvent(int y, bool flipped) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = y;
  event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return event;
}

SDL_Event WindowEvent(Uint8 which) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = which;
  return event;
}

// GoogleTest builds a new fixture object for each test, so modifiers, pointer scale, timers and
// tracking requests never carry over from one test to another.
class SdlInputAdapterTest : public ::testing::Test {
 protected:
  // The queue is new for each call, so the result holds this event's messages alone. Tests that
  // ignore the result still call this for the state it leaves in the adapter.
  std::vector<Message> Translate(const SDL_Event& event, int nowMs = 0) {
    std::deque<Message> out;
    adapter_.Translate(event, nowMs, &out);
    return std::vector<Message>(out.begin(), out.end());
  }
  std::vector<Message> Tick(int nowMs) {
    std::deque<Message> out;
    adapter_.Tick(nowMs, &out);
    return std::vector<Message>(out.begin(), out.end());
  }

  SdlInputAdapter adapter_;
};

// The message kind and the Alt bit are separate matters. F10 alone is a system key with the bit
// clear; Ctrl with Alt gives an ordinary WM_KEYDOWN with the bit set; the release of Alt is a
// system message whose bit is clear, because the modifiers no longer hold Alt.
TEST_F(SdlInputAdapterTest, KeysBecomeKeyMessagesWithTheirFlags) {
  struct Case {
    const char* name;
    SDL_Event event;
    UINT message;
    int virtualKey;
    bool extended;
    bool altBit;
  };
  const Case cases[] = {
      {"plain key", KeyEvent(true, SDL_SCANCODE_A, SDLK_a, KMOD_NONE), WM_KEYDOWN, 'A', false, false},
      {"release", KeyEvent(false, SDL_SCANCODE_A, SDLK_a, KMOD_NONE), WM_KEYUP, 'A', false, false},
      {"right ctrl", KeyEvent(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL), WM_KEYDOWN, VK_CONTROL, true, false},
      {"alt pressed", KeyEvent(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), WM_SYSKEYDOWN, VK_MENU, false, true},
      {"key with alt", KeyEvent(true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT), WM_SYSKEYDOWN, 'X', false, true},
      {"key up with alt", KeyEvent(false, SDL_SCANCODE_X, SDLK_x, KMOD_LALT), WM_SYSKEYUP, 'X', false, true},
      {"alt released", KeyEvent(false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE), WM_SYSKEYUP, VK_MENU, false, false},
      {"F10 alone", KeyEvent(true, SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE), WM_SYSKEYDOWN, VK_F10, false, false},
      {"ctrl and alt (AltGr)", KeyEvent(true, SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT), WM_KEYDOWN, 'Q',
       false, true},
      {"alt and keypad enter", KeyEvent(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT), WM_SYSKEYDOWN,
       VK_RETURN, true, true},
  };
  for (const Case& c : cases) {
    const std::vector<Message> messages = Translate(c.event);
    // Exactly one message also means that none of these keys adds a WM_CHAR. ASSERT leaves the
    // test here, before messages[0] could be read from an empty vector.
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].message, c.message) << c.name;
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(c.virtualKey)) << c.name;
    EXPECT_EQ((messages[0].lParam & kKeyExtendedBit) != 0, c.extended) << c.name;
    EXPECT_EQ((messages[0].lParam & kKeyAltDownBit) != 0, c.altBit) << c.name;
  }
}

// SDL sends no text event for Enter, Backspace, Tab or Escape, so their WM_CHAR has to be made
// from the key press. A letter does arrive as text, and a character made here as well would type
// it twice.
TEST_F(SdlInputAdapterTest, ControlCharactersFollowTheirKeyDown) {
  struct Case {
    const char* name;
    SDL_Event event;
    int character;  // 0: no character message
  };
  const Case cases[] = {
      {"enter", KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE), 13},
      {"keypad enter", KeyEvent(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE), 13},
      {"backspace", KeyEvent(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE), 8},
      {"tab with shift", KeyEvent(true, SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), 9},
      {"escape repeated", KeyEvent(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, true), 27},
      {"enter with alt", KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), 0},
      {"enter with ctrl", KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), 0},
      {"enter released", KeyEvent(false, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE), 0},
      {"letter (comes as text)", KeyEvent(true, SDL_SCANCODE_A, SDLK_a, KMOD_NONE), 0},
  };
  for (const Case& c : cases) {
    const std::vector<Message> messages = Translate(c.event);
    if (c.character == 0) {
      EXPECT_EQ(messages.size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(messages.size(), 2u) << c.name;
    EXPECT_EQ(messages[1].message, WM_CHAR) << c.name;
    EXPECT_EQ(messages[1].wParam, static_cast<WPARAM>(c.character)) << c.name;
    // The character repeats the lParam of its key, so the extended bit still tells keypad Enter
    // from the main one.
    EXPECT_EQ(messages[1].lParam, messages[0].lParam) << c.name;
  }
}

// The wParam holds a whole code point: the bytes F0 9F 98 80 give one message with 0x1F600, where
// Windows would send the surrogates 0xD83D and 0xDE00. A reader of these messages must not wait
// for pairs.
TEST_F(SdlInputAdapterTest, TextBecomesOneCharacterPerCodePoint) {
  // "a", e with acute, and a character outside the Basic Multilingual Plane.
  const std::vector<Message> messages = Translate(TextEvent("a\xC3\xA9\xF0\x9F\x98\x80"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, WM_CHAR);
  EXPECT_EQ(messages[0].wParam, WPARAM{'a'});
  EXPECT_EQ(messages[1].wParam, WPARAM{0xE9});
  EXPECT_EQ(messages[2].wParam, WPARAM{0x1F600});
}

// A text event carries no modifiers, so the adapter has to remember them from the key events
// before it. Alt is not released between the two checks; only the added Ctrl lets the second text
// through.
TEST_F(SdlInputAdapterTest, TextTypedWithAltAloneIsDropped) {
  Translate(KeyEvent(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT));
  EXPECT_TRUE(Translate(TextEvent("x")).empty());
  Translate(KeyEvent(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LALT | KMOD_LCTRL));
  EXPECT_EQ(Translate(TextEvent("@")).size(), 1u);  // Ctrl+Alt is AltGr
}

// A window larger than the back buffer it shows (full screen, letterboxed or stretched) gives the pointer
// in the back buffer's pixels: the one under the centre of the window's pixel.
TEST_F(SdlInputAdapterTest, PointerPositionsAreTheBackBuffersPixelsTheWindowShowsThere) {
  struct Case {
    const char* name;
    int windowWidth, windowHeight, clientWidth, clientHeight;
    int x, y;
    int expectedX, expectedY;
  };
  // The expected values are floor((x + 0.5) * client / window) on each axis. For 640 that is 640.5
  // * 1024 / 1280 = 512.4, so 512. Rounding down matters left of the window: -4.5 * 0.8 = -3.6
  // gives -4, where cutting off the fraction would give -3. A window size of zero leaves the
  // position as it is.
  const Case cases[] = {
      {"the same size", 1024, 768, 1024, 768, 517, 300, 517, 300},
      {"no size known", 0, 0, 1024, 768, 517, 300, 517, 300},
      {"full screen, letterboxed 1.25 x", 1280, 1024, 1024, 819, 640, 512, 512, 409},
      {"full screen, the last pixel", 1280, 1024, 1024, 819, 1279, 1023, 1023, 818},
      {"stretched, each way its own scale", 1600, 900, 1024, 768, 800, 450, 512, 384},
      {"left of the window (pointer held)", 1280, 1024, 1024, 819, -5, 10, -4, 8},
  };
  for (const Case& c : cases) {
    adapter_.SetPointerScale(c.windowWidth, c.windowHeight, c.clientWidth, c.clientHeight);
    for (const SDL_Event& event : {MotionEvent(c.x, c.y), ButtonEvent(true, SDL_BUTTON_LEFT, 1, c.x, c.y)}) {
      const std::vector<Message> messages = Translate(event);
      ASSERT_FALSE(messages.empty()) << c.name;
      // A move gives WM_SETCURSOR first, whose lParam holds a hit code and no position, so the
      // last message is the one to read.
      EXPECT_EQ(GetXLParam(messages.back().lParam), c.expectedX) << c.name;
      EXPECT_EQ(GetYLParam(messages.back().lParam), c.expectedY) << c.name;
    }
  }
}

TEST_F(SdlInputAdapterTest, MouseMessagesCarryPositionAndButtonState) {
  // The motion event says nothing of Shift; the MK_SHIFT expected below comes from this key press.
  Translate(KeyEvent(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT));
  std::vector<Message> messages = Translate(MotionEvent(30, 40, SDL_BUTTON_LMASK));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_SETCURSOR);
  EXPECT_EQ(LowWord(static_cast<std::uintptr_t>(messages[0].lParam)), static_cast<unsigned>(HTCLIENT));
  EXPECT_EQ(messages[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(messages[1].wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(GetXLParam(messages[1].lParam), 30);
  EXPECT_EQ(GetYLParam(messages[1].lParam), 40);

  struct Case {
    const char* name;
    SDL_Event event;
    UINT message;
    unsigned highWord;
  };
  // The rows depend on their order: the wheel events have no position and show the 5 left by the
  // button rows, and placed first they would show 30 from the motion above. Only a second press is
  // a double click, a third is a plain press again, and the X buttons have no double click. One
  // notch backward is a negative 16-bit value, 0x10000 - 120 = 65416.
  const Case cases[] = {
      {"left press", ButtonEvent(true, SDL_BUTTON_LEFT, 1, 5, 6), WM_LBUTTONDOWN, 0},
      {"left second press", ButtonEvent(true, SDL_BUTTON_LEFT, 2, 5, 6), WM_LBUTTONDBLCLK, 0},
      {"left third press", ButtonEvent(true, SDL_BUTTON_LEFT, 3, 5, 6), WM_LBUTTONDOWN, 0},
      {"left release", ButtonEvent(false, SDL_BUTTON_LEFT, 1, 5, 6), WM_LBUTTONUP, 0},
      {"right double", ButtonEvent(true, SDL_BUTTON_RIGHT, 2, 5, 6), WM_RBUTTONDBLCLK, 0},
      {"middle double", ButtonEvent(true, SDL_BUTTON_MIDDLE, 2, 5, 6), WM_MBUTTONDBLCLK, 0},
      {"X1 press", ButtonEvent(true, SDL_BUTTON_X1, 1, 5, 6), WM_XBUTTONDOWN, XBUTTON1},
      {"X2 press", ButtonEvent(true, SDL_BUTTON_X2, 2, 5, 6), WM_XBUTTONDOWN, XBUTTON2},
      {"X2 release", ButtonEvent(false, SDL_BUTTON_X2, 1, 5, 6), WM_XBUTTONUP, XBUTTON2},
      {"wheel forward", WheelEvent(1, false), WM_MOUSEWHEEL, WHEEL_DELTA},
      {"wheel backward, flipped", WheelEvent(1, true), WM_MOUSEWHEEL, static_cast<unsigned>(0x10000 - WHEEL_DELTA)},
  };
  for (const Case& c : cases) {
    messages = Translate(c.event);
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].message, c.message) << c.name;
    EXPECT_EQ(HighWord(messages[0].wParam), c.highWord) << c.name;
    EXPECT_EQ(GetXLParam(messages[0].lParam), 5) << c.name;
  }
  // While X1 is held, the press of X2 still names X2 as the button that changed.
  Translate(ButtonEvent(true, SDL_BUTTON_X1, 1, 5, 6));
  messages = Translate(ButtonEvent(true, SDL_BUTTON_X2, 1, 5, 6));
  EXPECT_EQ(HighWord(messages[0].wParam), XBUTTON2);
  // The event for X2 does not list the other buttons held, so X1 in the low word comes from the
  // adapter's own record.
  EXPECT_EQ(LowWord(messages[0].wParam) & (MK_XBUTTON1 | MK_XBUTTON2), MK_XBUTTON1 | MK_XBUTTON2);
  // A wheel event without vertical movement, such as a sideways scroll, must not become a
  // WM_MOUSEWHEEL with a delta of zero.
  EXPECT_TRUE(Translate(WheelEvent(0, false)).empty());
}

TEST_F(SdlInputAdapterTest, WindowEventsBecomeActivationAndClose) {
  struct Case {
    const char* name;
    SDL_Event event;
    UINT message;
    WPARAM wParam;
  };
  // SDL_QUIT is an event type of its own and not a kind of window event, so WindowEvent cannot
  // build it.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const Case cases[] = {
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WM_ACTIVATE, WA_ACTIVE},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WM_ACTIVATE, WA_INACTIVE},
      {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), WM_CLOSE, 0},
      {"quit signal", quit, WM_CLOSE, 0},
      {"display moved", WindowEvent(SDL_WINDOWEVENT_DISPLAY_CHANGED), WM_DISPLAYCHANGE, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Message> messages = Translate(c.event);
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].message, c.message) << c.name;
    EXPECT_EQ(messages[0].wParam, c.wParam) << c.name;
  }
}

TEST_F(SdlInputAdapterTest, HoverComesAfterTheRestAndOnlyOnRequest) {
  Translate(MotionEvent(10, 10), 0);
  EXPECT_TRUE(Tick(1000).empty());  // nothing asked for
  // The arguments are hover wanted, leave wanted and the current time, on the same clock as
  // Translate and Tick.
  adapter_.TrackMouse(true, false, 1000);
  Translate(MotionEvent(12, 10), 1100);  // moving starts the rest again
  // Counted from the request at 1000 the rest would end at 1400; the move at 1100 puts its end at
  // 1500.
  EXPECT_TRUE(Tick(1499).empty());
  std::vector<Message> messages = Tick(1500);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_MOUSEHOVER);
  EXPECT_EQ(GetXLParam(messages[0].lParam), 12);
  EXPECT_TRUE(Tick(5000).empty());  // the notice ended the request
  adapter_.TrackMouse(true, false, 5000);
  EXPECT_EQ(Tick(5000 + kHoverTimeMs).size(), 1u);  // resting on, a new request gives a new notice
}

TEST_F(SdlInputAdapterTest, LeaveComesOnlyWhenTracked) {
  Translate(MotionEvent(10, 10), 0);
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_LEAVE)).empty());

  // The leave above put the pointer outside. This move brings it back in, since a leave request
  // made outside would be answered without any leave event.
  Translate(MotionEvent(10, 10), 0);
  adapter_.TrackMouse(true, true, 0);
  std::vector<Message> messages = Translate(WindowEvent(SDL_WINDOWEVENT_LEAVE));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
  EXPECT_TRUE(Tick(10000).empty());  // the leave ended the hover request too

  // Asked for while the pointer is already outside: the notice comes at once.
  adapter_.TrackMouse(false, true, 10000);
  messages = Tick(10000);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
}

// The first position may come before the window has shown a frame, while its scale is unknown: once it
// is known the pointer is where the frame shows it, and a move says so before anything else.
TEST_F(SdlInputAdapterTest, APositionFromBeforeTheFirstFrameIsMappedOnceTheScaleIsKnown) {
  Translate(MotionEvent(719, 19), 0);
  adapter_.SetPointerScale(800, 600, 1024, 768);
  adapter_.TrackMouse(true, false, 0);
  const std::vector<Message> messages = Tick(kHoverTimeMs);
  // The corrected move goes out before the hover, so the receiver knows the new position first. It
  // is 719.5 * 1024 / 800 = 920.96, so 920, and 19.5 * 768 / 600 = 24.96, so 24.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(messages[1].message, WM_MOUSEHOVER);
  for (const Message& message : messages) {
    EXPECT_EQ(GetXLParam(message.lParam), 920);
    EXPECT_EQ(GetYLParam(message.lParam), 24);
  }
  // Neither message repeats: the correction is sent once and the hover has used up its request.
  EXPECT_TRUE(Tick(2 * kHoverTimeMs).empty());
}

// Under some window managers a window shown under a resting pointer hears no enter and no move, and
// SDL's own idea of the pointer stays stale: the position read when the window shows stands (inside, so
// no leave) until SDL reports a move.
TEST_F(SdlInputAdapterTest, ThePositionReadWhenTheWindowShowsHoldsUntilSdlReportsAMove) {
  adapter_.SetPointerScale(800, 600, 1024, 768);
  // The position is in window pixels and is scaled like an event's; the last argument says whether
  // it lies inside the window.
  adapter_.SetPointerPosition(719, 19, true);
  adapter_.TrackMouse(false, true, 0);
  std::vector<Message> messages = Tick(0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(GetXLParam(messages[0].lParam), 920);
  EXPECT_EQ(GetYLParam(messages[0].lParam), 24);
  // SDL's press carries its stale point.
  messages = Translate(ButtonEvent(true, SDL_BUTTON_LEFT, 1, 0, 0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(GetXLParam(messages[0].lParam), 920);
  EXPECT_EQ(GetYLParam(messages[0].lParam), 24);
  // Once SDL has reported a move, its points count again.
  Translate(MotionEvent(100, 100));
  messages = Translate(ButtonEvent(false, SDL_BUTTON_LEFT, 1, 50, 50));
  ASSERT_EQ(messages.size(), 1u);
  // 50.5 * 1024 / 800 = 64.64 gives 64, so the release uses its own point; the move to 100 would
  // have given 128.
  EXPECT_EQ(GetXLParam(messages[0].lParam), 64);
  // Read outside the window: the leave asked for comes at once, and no move.
  adapter_.SetPointerPosition(-10, 5, false);
  adapter_.TrackMouse(false, true, 0);
  messages = Tick(0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
}

// Due times stay on the grid set at the start: 1250, 1500, 1750 and so on. The call at 2400 finds
// 1500 to 2250 past and sends one message, and the next is still due at 2500, not at 2650.
TEST_F(SdlInputAdapterTest, TimersFireEachPeriodAndMissedPeriodsFireOnce) {
  // The arguments are the timer's id, its period and the current time. Zero is a valid id and
  // comes back as the wParam.
  adapter_.SetTimer(0, 250, 1000);
  EXPECT_TRUE(Tick(1249).empty());
  std::vector<Message> messages = Tick(1250);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_TIMER);
  EXPECT_EQ(messages[0].wParam, WPARAM{0});
  EXPECT_EQ(Tick(2400).size(), 1u);  // four periods late: one message
  EXPECT_TRUE(Tick(2499).empty());
  EXPECT_EQ(Tick(2500).size(), 1u);
  // Without this the call at 10000 would fire, as the period ending at 2750 is long past.
  adapter_.KillTimers();
  EXPECT_TRUE(Tick(10000).empty());
}

}  // namespace
}  // namespace TS50::winfw
