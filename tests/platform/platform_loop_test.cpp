#include <gtest/gtest.h>

#include <vector>

#include "core/base/settings.h"
#include "platform/platform.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "sys/window/virtual_keys.h"
#include "tests/platform/platform_test_fixture.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using namespace winfw;

// Each frame records how many events the game had received by then; the loop quits after
// framesBeforeQuit frames.
class FrameLoopTest : public PlatformFixture {
 protected:
  FrameLoopTest() {
    platform_->SetGameCallbacks([this] { ++draws_; },
                                [this](float) {
                                  clock_.Advance(frameMs_);
                                  eventsSeenAtFrame_.push_back(static_cast<int>(events_.size()));
                                  if (static_cast<int>(eventsSeenAtFrame_.size()) == framesBeforeQuit_) {
                                    Framework().PostQuitMessage(0);
                                  }
                                },
                                [this](const TSystemEvent* event) {
                                  events_.push_back(*event);
                                  return eventAnswer_;
                                },
                                nullptr);
  }
  void Post(UINT message, WPARAM wParam = 0) { Framework().PostMessage(message, wParam, 0); }

  TManualClockScope clock_;
  std::vector<int> eventsSeenAtFrame_;
  int framesBeforeQuit_ = 1;
  int frameMs_ = 0;  // the manual clock moves on by this much each frame
};

TEST_F(FrameLoopTest, MessagesThatKeepComingDelayTheFrame) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  for (int i = 0; i < 5; ++i) Post(WM_MOUSEMOVE);
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  EXPECT_EQ(eventsSeenAtFrame_, std::vector<int>{5});
  EXPECT_EQ(draws_, 1);
  EXPECT_EQ(sound_.frameTicks, 1);
  EXPECT_EQ(backend_->GetPresentCount(), 1);
}

TEST_F(FrameLoopTest, TwoTimerMessagesInARowForceAFrame) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  Post(WM_TIMER);
  Post(WM_TIMER);
  Post(WM_MOUSEMOVE);
  platform_->RunFrameLoop();
  EXPECT_EQ(eventsSeenAtFrame_.front(), 0);
  EXPECT_EQ(events_.size(), 1u);  // the move still reaches the game before the loop ends
}

TEST_F(FrameLoopTest, TimerMessagesApartDoNotForceAFrame) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  Post(WM_TIMER);
  Post(WM_MOUSEMOVE);
  Post(WM_TIMER);
  Post(WM_MOUSEMOVE);
  platform_->RunFrameLoop();
  EXPECT_EQ(eventsSeenAtFrame_, std::vector<int>{2});
}

TEST_F(FrameLoopTest, ACloseRequestReachesTheGameAndTheLoopGoesOn) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  framesBeforeQuit_ = 2;
  Post(WM_CLOSE);
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].type, kEventQuit);
  EXPECT_EQ(eventsSeenAtFrame_, (std::vector<int>{1, 1}));
  EXPECT_NE(Framework().GetHWND(), nullptr);
}

// Minimized, the window draws nothing: the loop sleeps (timer messages force no frame) until the window
// shows again, or until a close request comes, which the game answers in frames drawn unseen.
TEST_F(FrameLoopTest, AWindowThatCannotBeSeenSleepsUntilShownOrAskedToClose) {
  struct TCase {
    const char* what;
    bool closeAtSecondWait;  // else the window shows again at the third
    std::vector<int> eventsSeenAtFrame;
  } const cases[] = {{"shown again", false, {0}}, {"asked to close", true, {1, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    events_.clear();
    eventsSeenAtFrame_.clear();
    draws_ = 0;
    ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
    backend_->SetWindowShown(false);
    const int waitsBefore = backend_->GetWaitCount();
    std::vector<int> drawsAtWait;
    backend_->SetWaitHook([&] {
      drawsAtWait.push_back(draws_);
      if (drawsAtWait.size() == 2 && c.closeAtSecondWait) Post(WM_CLOSE);
      if (drawsAtWait.size() == 3 && !c.closeAtSecondWait) backend_->SetWindowShown(true);
    });
    framesBeforeQuit_ = static_cast<int>(c.eventsSeenAtFrame.size());
    Post(WM_TIMER);
    Post(WM_TIMER);
    EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
    EXPECT_EQ(eventsSeenAtFrame_, c.eventsSeenAtFrame);
    EXPECT_EQ(backend_->GetWaitCount() - waitsBefore, c.closeAtSecondWait ? 2 : 3);
    EXPECT_EQ(drawsAtWait, std::vector<int>(drawsAtWait.size(), 0)) << "drawn while nobody could see it";
    EXPECT_EQ(draws_, static_cast<int>(c.eventsSeenAtFrame.size()));
    backend_->SetWaitHook(nullptr);
    backend_->SetWindowShown(true);
  }
}

// A headless run's time limit asks the game to close; a game that does not, ends when the request is
// overdue all the same.
TEST_F(FrameLoopTest, TheHeadlessTimeLimitEndsALoopWhateverTheGameDoes) {
  struct TCase {
    const char* limit;  // null: the setting is absent
    int requestAtMs;    // -1: never
  } const cases[] = {{"500", 500}, {nullptr, 10000}, {"0", -1}};
  for (const TCase& c : cases) {
    TLogCapture log;
    SCOPED_TRACE(c.limit != nullptr ? c.limit : "absent");
    ResetTermination();
    ResetSettings();
    if (c.limit != nullptr) SetSetting("headlessquitafterms", c.limit);
    clock_.Set(0);
    events_.clear();
    eventsSeenAtFrame_.clear();
    frameMs_ = 100;
    framesBeforeQuit_ = 200;  // 20 s: a run without a limit ends here
    ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
    platform_->LimitHeadlessRun();
    EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
    if (c.requestAtMs < 0) {
      EXPECT_TRUE(events_.empty());
      EXPECT_EQ(eventsSeenAtFrame_.size(), 200u);
      continue;
    }
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].type, kEventQuit);
    // The frame after the limit is the game's to quit in; the close request follows it, reaching the game
    // before the next frame, and the loop ends a grace period later.
    const int requestFrame = c.requestAtMs / frameMs_ + 1;
    EXPECT_EQ(eventsSeenAtFrame_.size(), static_cast<size_t>(requestFrame + kTerminationGraceMs / frameMs_));
    EXPECT_EQ(eventsSeenAtFrame_[requestFrame - 1], 0);
    EXPECT_EQ(eventsSeenAtFrame_[requestFrame], 1);
    EXPECT_TRUE(log.Mentions("The headless time limit of"));
    EXPECT_TRUE(log.Mentions("Still running 2000 ms after the request to end: shutting down"));
  }
  ResetTermination();
}

// A frame held up past the limit's deadline and the grace after it (a long load, or a script in a call the
// interrupt does not reach): the loop ends at its top, and the log says that the limit asked.
TEST_F(FrameLoopTest, AFrameHeldPastTheLimitAndItsGraceEndsTheLoopNamingTheLimit) {
  TLogCapture log;
  ResetTermination();
  SetSetting("headlessquitafterms", "500");
  clock_.Set(0);
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  platform_->LimitHeadlessRun();
  int frames = 0;
  platform_->SetGameCallbacks(
      nullptr,
      [&](float) {
        ++frames;
        // Past the deadline of a frame held up, where a watching thread polls it, and then past the grace.
        clock_.Advance(5000);
        PollTermination();
        clock_.Advance(kTerminationGraceMs);
      },
      nullptr, nullptr);
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(log.Mentions("The headless time limit of 500 ms has passed"));
  EXPECT_TRUE(log.Mentions("Still running 2000 ms after the request to end: shutting down"));
  ResetTermination();
}

TEST_F(FrameLoopTest, AGameRefusingAnInputEventEndsTheLoopBeforeAnyFrame) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  eventAnswer_ = false;
  Post(WM_KEYDOWN, 'A');
  Post(WM_MOUSEMOVE);
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  EXPECT_EQ(events_.size(), 2u);  // the queue is emptied first
  EXPECT_EQ(draws_, 0);
  EXPECT_FALSE(Framework().IsInsideMainLoop());
}

TEST_F(FrameLoopTest, WithoutAnyDisplayTheLoopMakesADefaultOne) {
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  EXPECT_EQ(Framework().GetBackBufferWidth(), 640u);
  EXPECT_EQ(draws_, 1);
}

TEST_F(FrameLoopTest, TheLoopFailsAfterAFailedDisplayAndWhenNested) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  video::HRESULT nested = video::S_OK;
  platform_->SetGameCallbacks(
      nullptr,
      [&](float) {
        nested = platform_->RunFrameLoop();
        Framework().PostQuitMessage(0);
      },
      nullptr, nullptr);
  EXPECT_EQ(platform_->RunFrameLoop(), video::S_OK);
  EXPECT_EQ(nested, video::E_FAIL);
  EXPECT_EQ(Framework().GetExitCode(), 1);
}

TEST_F(FrameLoopTest, AFailedDeviceCreationIsNotRetriedByTheLoop) {
  backend_->SetFailWindowCreation(true);
  Framework().CreateDevice();  // attempted, and failed
  EXPECT_EQ(platform_->RunFrameLoop(), video::E_FAIL);
  EXPECT_EQ(Framework().GetExitCode(), 1);
  EXPECT_FALSE(Framework().IsInsideMainLoop());
}

// The colour of the back buffer's top-left pixel.
uint32_t TopLeftPixel(video::IDirect3DDevice9* device) {
  video::IDirect3DSurface9* surface = nullptr;
  device->GetBackBuffer(0, 0, video::D3DBACKBUFFER_TYPE_MONO, &surface);
  video::D3DLOCKED_RECT locked{};
  surface->LockRect(&locked, nullptr, video::D3DLOCK_READONLY);
  const uint32_t pixel = *static_cast<const uint32_t*>(locked.pBits);
  surface->UnlockRect();
  surface->Release();
  return pixel;
}

TEST_F(FrameLoopTest, LetterboxBordersAreClearedToBlack) {
  struct Case {
    bool fullScreen;
    bool letterbox;
    uint32_t expected;
  };
  for (const Case& c :
       {Case{true, true, 0x00000000u}, Case{true, false, 0xFFFF0000u}, Case{false, true, 0xFFFF0000u}}) {
    ASSERT_TRUE(platform_->CreateDisplay(1024, 768, c.fullScreen, c.letterbox, 0));
    video::IDirect3DDevice9* device = Framework().GetD3D9Device();
    device->Clear(0, nullptr, video::D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_TRUE(platform_->OnFrameRender(device, 0.0, 0.0f));
    EXPECT_EQ(TopLeftPixel(device) & 0x00FFFFFFu, c.expected & 0x00FFFFFFu) << c.fullScreen << c.letterbox;
  }
}

}  // namespace
}  // namespace TS50
