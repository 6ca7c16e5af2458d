/*
 * Drives a Framework over a headless back end with a software device, and checks the order of its
 * device callbacks, its message queue and its render step. The fixture's callbacks append to a
 * journal and answer from fields of the fixture, so a test sets those fields, calls the framework
 * and compares what the journal gathered since it was last taken. Creating a device already runs
 * the reset callback, so the moment at which a test changes a field matters. Tests that compare
 * elapsed times put a manual clock in place before the first frame.
 */
#include "sys/window/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "sys/video/software/software_device.h"
#include "sys/window/headless/headless_backend.h"
#include "sys/window/virtual_keys.h"

namespace TS50::winfw {
namespace {

// A framework over the headless back end whose callbacks write what happens into a journal.
class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() : framework_(std::make_unique<HeadlessBackend>()) {
    FrameworkCallbacks callbacks;
    // Only the back buffer format decides, so a test picks the device it gets, or none at all, by
    // changing acceptedFormat_ before it asks for one.
    callbacks.isDeviceAcceptable = [this](const D3DCAPS9&, D3DFORMAT, D3DFORMAT backBufferFormat, bool) {
      return backBufferFormat == acceptedFormat_;
    };
    callbacks.deviceCreated = [this](IDirect3DDevice9*, const D3DSURFACE_DESC& backBuffer) {
      journal_.push_back("created " + std::to_string(backBuffer.Width) + "x" + std::to_string(backBuffer.Height));
      return video::S_OK;
    };
    // The entry is written before the result is chosen, so a reset that fails still shows in the
    // journal.
    callbacks.deviceReset = [this](IDirect3DDevice9*, const D3DSURFACE_DESC& backBuffer) {
      journal_.push_back("reset " + std::to_string(backBuffer.Width) + "x" + std::to_string(backBuffer.Height));
      return failResets_ ? video::E_FAIL : video::S_OK;
    };
    callbacks.deviceLost = [this] { journal_.push_back("lost"); };
    callbacks.deviceDestroyed = [this] { journal_.push_back("destroyed"); };
    // Seconds become whole milliseconds; adding 0.5 before the cast rounds to nearest, so 0.04 s
    // gives "move 40" even if the float falls slightly below it.
    callbacks.frameMove = [this](double, float elapsed) {
      journal_.push_back("move " + std::to_string(static_cast<int>(elapsed * 1000.0f + 0.5f)));
    };
    // The returned flag tells the framework whether the frame is complete and may be presented.
    callbacks.frameRender = [this](IDirect3DDevice9*, double, float) {
      journal_.push_back("render");
      return presentFrames_;
    };
    callbacks.deviceMarkedLost = [this] { journal_.push_back("marked lost"); };
    callbacks.fatalDeviceError = [this] { journal_.push_back("fatal"); };
    framework_.SetCallbacks(callbacks);
  }

  // The static cast holds because the constructor hands the framework a HeadlessBackend.
  HeadlessBackend& Backend() { return static_cast<HeadlessBackend&>(framework_.Backend()); }
  // Null while the framework has no device, so call it only after a successful creation.
  video::SoftwareDevice* Device() { return dynamic_cast<video::SoftwareDevice*>(framework_.GetD3D9Device()); }
  // Hands over the entries and leaves the journal empty, so the next expectation sees only what
  // happened in between.
  std::vector<std::string> TakeJournal() { return std::exchange(journal_, {}); }

  // Declared before the framework, which calls back into them while it is destroyed.
  std::vector<std::string> journal_;
  D3DFORMAT acceptedFormat_ = video::D3DFMT_X8R8G8B8;
  // Read at each reset, including the one that follows a creation: setting it before the first
  // device is made would fail that creation too.
  bool failResets_ = false;
  bool presentFrames_ = true;
  Framework framework_;
};

// A new device is announced by created and then reset. A change of size or mode keeps the device
// and gives only lost and reset, while destroying the window takes the device down as well.
TEST_F(FrameworkTest, DeviceEventsFollowTheFrameworkOrder) {
  ASSERT_EQ(framework_.CreateWindow("Game"), video::S_OK);
  ASSERT_EQ(framework_.CreateDeviceFromSettings(WindowedDeviceSettings(320, 200)), video::S_OK);
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"created 320x200", "reset 320x200"}));
  EXPECT_EQ(framework_.GetBackBufferWidth(), 320u);
  EXPECT_EQ(framework_.GetPresentParameters().BackBufferFormat, video::D3DFMT_X8R8G8B8);

  // A mode change the device can take by resetting.
  DeviceSettings fullScreen = WindowedDeviceSettings(640, 480);
  // These two settings must reach the back end as well as the device: Windowed 0 arrives there as
  // a full-screen mode, and the interval of one as vsync.
  fullScreen.pp.Windowed = 0;
  fullScreen.pp.PresentationInterval = video::D3DPRESENT_INTERVAL_ONE;
  ASSERT_EQ(framework_.CreateDeviceFromSettings(fullScreen), video::S_OK);
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"lost", "reset 640x480"}));
  EXPECT_FALSE(framework_.IsWindowed());
  EXPECT_FALSE(Backend().GetDisplayMode().windowed);
  EXPECT_TRUE(Backend().GetDisplayMode().vsync);
  EXPECT_EQ(Backend().GetDisplayMode().width, 640u);

  framework_.DestroyWindow();
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"lost", "destroyed"}));
  EXPECT_EQ(framework_.GetD3D9Device(), nullptr);
  EXPECT_EQ(framework_.GetHWND(), nullptr);
}

// The size stays 320x200 and only the behaviour flags differ. Direct3D 9 fixes those flags at
// creation and a reset cannot change them, so the old device has to go through lost and destroyed
// before the new one is created.
TEST_F(FrameworkTest, DifferentBehaviourMeansANewDevice) {
  framework_.CreateDeviceFromSettings(WindowedDeviceSettings(320, 200));
  TakeJournal();
  DeviceSettings multithreaded = WindowedDeviceSettings(320, 200);
  multithreaded.BehaviorFlags = video::D3DCREATE_MULTITHREADED;
  ASSERT_EQ(framework_.CreateDeviceFromSettings(multithreaded), video::S_OK);
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"lost", "destroyed", "created 320x200", "reset 320x200"}));
}

TEST_F(FrameworkTest, ARefusedDeviceIsNeitherMadeNorAnnounced) {
  acceptedFormat_ = video::D3DFMT_R5G6B5;  // nothing the adapter draws into
  EXPECT_TRUE(video::FAILED(framework_.CreateDeviceFromSettings(WindowedDeviceSettings(320, 200))));
  EXPECT_EQ(framework_.GetD3D9Device(), nullptr);
  EXPECT_TRUE(TakeJournal().empty());
  // The attempt is remembered even though it failed, which lets a caller tell a refused device
  // from one never asked for.
  EXPECT_TRUE(framework_.WasDeviceCreationAttempted());
}

// The settings leave the format open, and the acceptance callback turns down everything but
// A8R8G8B8, so the present parameters must end up with that one.
TEST_F(FrameworkTest, AnUnknownBackBufferFormatBecomesTheFirstAccepted) {
  acceptedFormat_ = video::D3DFMT_A8R8G8B8;
  ASSERT_EQ(framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64)), video::S_OK);
  EXPECT_EQ(framework_.GetPresentParameters().BackBufferFormat, video::D3DFMT_A8R8G8B8);
}

TEST_F(FrameworkTest, EveryDeviceGetsADepthBufferUnlessItNamesAFormat) {
  ASSERT_EQ(framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64)), video::S_OK);
  EXPECT_NE(framework_.GetPresentParameters().EnableAutoDepthStencil, 0);
  EXPECT_EQ(framework_.GetPresentParameters().AutoDepthStencilFormat, video::D3DFMT_D24S8);
  video::IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(framework_.GetD3D9Device()->GetDepthStencilSurface(&depth), video::S_OK);
  // GetDepthStencilSurface adds a reference, which the caller has to give back.
  depth->Release();
  // Direct3D 9 refuses a depth clear when no depth buffer is attached, so success shows that the
  // buffer is really in use.
  EXPECT_EQ(framework_.GetD3D9Device()->Clear(0, nullptr, video::D3DCLEAR_ZBUFFER, 0, 1.0f, 0), video::S_OK);

  DeviceSettings named = WindowedDeviceSettings(64, 64);
  // Naming a format is what keeps the framework from switching the depth buffer on; with the
  // format named, the 0 set here survives.
  named.pp.EnableAutoDepthStencil = 0;
  named.pp.AutoDepthStencilFormat = video::D3DFMT_D16;
  ASSERT_EQ(framework_.CreateDeviceFromSettings(named), video::S_OK);
  EXPECT_EQ(framework_.GetPresentParameters().EnableAutoDepthStencil, 0);
}

TEST_F(FrameworkTest, ATerminationSignalBecomesACloseMessage) {
  // The request lives outside the framework, in state shared by the whole process, so the test
  // first makes sure that none is pending.
  EXPECT_FALSE(TakeTerminationRequest());
  framework_.CreateWindow("Game");
  RequestTermination();
  Message message;
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_CLOSE);
  // One request yields one close message; taking that message uses the request up.
  EXPECT_FALSE(framework_.PeekMessage(&message, true));
  // Once the quit is posted, a request closes nothing more: the quit comes next, with its code.
  framework_.PostQuitMessage(1);
  RequestTermination();
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 1u);
  // Clears the shared request state so that it cannot leak into a test that runs later in the same
  // process.
  ResetTermination();
}

TEST_F(FrameworkTest, RenderStepMovesRendersAndPresents) {
  // Time stands still except for Advance, so the first frame moves by 0 and the second by exactly
  // the 40 ms added between them.
  TManualClockScope clock(5000);
  std::vector<std::string> journal;
  Framework framework(std::make_unique<HeadlessBackend>());
  FrameworkCallbacks callbacks;
  callbacks.frameMove = [&](double, float elapsed) {
    journal.push_back("move " + std::to_string(static_cast<int>(elapsed * 1000.0f + 0.5f)));
  };
  callbacks.frameRender = [&](IDirect3DDevice9*, double, float) {
    journal.push_back("render");
    return true;
  };
  framework.SetCallbacks(callbacks);
  framework.Render3DEnvironment();  // no device: nothing
  EXPECT_TRUE(journal.empty());
  ASSERT_EQ(framework.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64)), video::S_OK);
  framework.Render3DEnvironment();
  clock.Advance(40);
  framework.Render3DEnvironment();
  EXPECT_EQ(journal, (std::vector<std::string>{"move 0", "render", "move 40", "render"}));
  EXPECT_EQ(static_cast<HeadlessBackend&>(framework.Backend()).GetPresentCount(), 2);
}

TEST_F(FrameworkTest, AFrameTheRendererDidNotFinishIsNotPresented) {
  framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64));
  // Makes frameRender return false; the frame is still moved and rendered, but the present count
  // has to stay at 0.
  presentFrames_ = false;
  framework_.Render3DEnvironment();
  EXPECT_EQ(Backend().GetPresentCount(), 0);
}

TEST_F(FrameworkTest, ALostDeviceIsResetByTheNextRenderStep) {
  TManualClockScope clock;
  framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64));
  TakeJournal();
  // The framework does not learn of the loss here. It finds out when the present at the end of the
  // next frame fails, which is why that frame is still moved and rendered.
  Device()->LoseDevice();
  framework_.Render3DEnvironment();  // the present fails: the device is marked lost
  EXPECT_TRUE(framework_.IsDeviceLost());
  framework_.Render3DEnvironment();  // reset, then the frame
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"move 0", "render", "marked lost", "lost", "reset 64x64",
                                                    "move 0", "render"}));
  EXPECT_FALSE(framework_.IsDeviceLost());
  // Two frames were rendered but only the second was presented, as the failed present does not
  // count.
  EXPECT_EQ(Backend().GetPresentCount(), 1);
}

TEST_F(FrameworkTest, ADeviceThatCannotBeRestoredEndsTheProgram) {
  TManualClockScope clock;
  framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64));
  Device()->LoseDevice();
  framework_.Render3DEnvironment();
  TakeJournal();
  // Set only now, since the creation above runs the reset callback too and had to succeed.
  failResets_ = true;
  framework_.Render3DEnvironment();
  // The reset fails, the device made anew fails the same way, and the framework gives up.
  EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"lost", "reset 64x64", "destroyed", "created 64x64",
                                                    "reset 64x64", "destroyed", "fatal"}));
  EXPECT_EQ(framework_.GetD3D9Device(), nullptr);
  EXPECT_EQ(framework_.GetHWND(), nullptr);
  EXPECT_EQ(framework_.GetExitCode(), kExitDeviceFailure);
  Message message;
  // Giving up also posts a quit, so a message loop ends by itself.
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(FrameworkTest, QuitComesOnlyAfterTheQueuedMessages) {
  framework_.CreateWindow("Game");
  // Posted first but delivered last: the quit waits until the key and mouse messages behind it are
  // taken.
  framework_.PostQuitMessage(3);
  framework_.PostMessage(WM_KEYDOWN, VK_SHIFT, 0);
  // The position is packed with x in the low half and y in the high half, and comes back as the
  // cursor position 7, 9 once the message is taken.
  framework_.PostMessage(WM_MOUSEMOVE, 0, MakeLParam(7, 9));
  Message message;
  ASSERT_TRUE(framework_.PeekMessage(&message, false));  // a peek leaves the message in place
  EXPECT_EQ(message.message, WM_KEYDOWN);
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_KEYDOWN);
  EXPECT_TRUE(framework_.IsKeyDown(VK_SHIFT));
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_MOUSEMOVE);
  EXPECT_EQ(framework_.GetCursorPos().x, 7);
  EXPECT_EQ(framework_.GetCursorPos().y, 9);
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, WPARAM{3});
  EXPECT_FALSE(framework_.PeekMessage(&message, true));
}

TEST_F(FrameworkTest, AnUnhandledCloseDestroysTheWindowAndQuits) {
  // No window was created beforehand, yet one exists below: creating the device makes it.
  framework_.CreateDeviceFromSettings(WindowedDeviceSettings(64, 64));
  bool handleClose = true;
  FrameworkCallbacks callbacks;
  // Captures handleClose by reference, so changing the variable later changes the answer without
  // setting the callbacks again.
  callbacks.msgProc = [&](const Message&, bool* handled) {
    *handled = handleClose;
    return LRESULT{0};
  };
  framework_.SetCallbacks(callbacks);
  // Goes straight to the handler and not through the queue, so the empty queue below shows that a
  // handled close posts no quit.
  framework_.DispatchMessage(Message{nullptr, WM_CLOSE, 0, 0});
  Message message;
  EXPECT_FALSE(framework_.PeekMessage(&message, true));
  EXPECT_NE(framework_.GetHWND(), nullptr);

  handleClose = false;
  framework_.DispatchMessage(Message{nullptr, WM_CLOSE, 0, 0});
  EXPECT_EQ(framework_.GetHWND(), nullptr);
  ASSERT_TRUE(framework_.PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_QUIT);
}

// The key state follows the messages as they are taken, not as they are posted: both are queued at
// the start, yet the key counts as held after the first and is released by the second, with no
// WM_KEYUP in between.
TEST_F(FrameworkTest, DeactivationForgetsTheKeysHeld) {
  framework_.PostMessage(WM_KEYDOWN, VK_CONTROL, 0);
  framework_.PostMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  Message message;
  framework_.PeekMessage(&message, true);
  EXPECT_TRUE(framework_.IsKeyDown(VK_CONTROL));
  framework_.PeekMessage(&message, true);
  EXPECT_FALSE(framework_.IsKeyDown(VK_CONTROL));
}

}  // namespace
}  // namespace TS50::winfw
