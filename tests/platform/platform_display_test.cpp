/*
 * Checks how the platform creates and changes its display: back buffer size, window or full
 * screen, vsync, multisampling, and what happens when a window, device or sound level is refused.
 * A typical test prepares the backend, settings or links, calls CreateDisplay, and compares the
 * answers of the platform, the framework and the backend. The preparation has to come first,
 * because CreateDisplay works from the values it finds. Table tests on the fixture call it
 * repeatedly on one platform, so each row must set whatever an earlier row may have changed.
 */
#include <gtest/gtest.h>

#include "core/base/asset_manager.h"
#include "core/render/texture_data.h"
#include "platform/platform.h"
#include "tests/platform/platform_test_fixture.h"

namespace TS50 {
namespace {

using PlatformDisplayTest = PlatformFixture;


// The back buffer grows in one direction until it has the desktop's shape, and the game sits in
// the middle. On 1920x1080 the width is 768 x 1920 / 1080 = 1365, rounded down, and the offset
// (1365 - 1024) / 2 = 170. On 1080x1920 the height is 1024 x 1920 / 1080 = 1820 and the offset
// (1820 - 768) / 2 = 526.
TEST_F(PlatformDisplayTest, LetterboxGivesTheBackBufferTheDesktopShape) {
  struct Case {
    const char* name;
    unsigned desktopWidth;
    unsigned desktopHeight;
    bool fullScreen;
    bool letterbox;
    int clientWidth;
    int clientHeight;
    TPoint offset;
  };
  const Case cases[] = {
      {"wide desktop", 1920, 1080, true, true, 1365, 768, TPoint(170, 0)},
      {"wide desktop without letterbox", 1920, 1080, true, false, 1024, 768, TPoint(0, 0)},
      {"4:3 desktop", 1600, 1200, true, true, 1024, 768, TPoint(0, 0)},
      {"tall desktop", 1080, 1920, true, true, 1024, 1820, TPoint(0, 526)},
      {"window ignores letterbox", 1920, 1080, false, true, 1024, 768, TPoint(0, 0)},
      {"unknown desktop keeps the game's shape", 0, 0, true, true, 1024, 768, TPoint(0, 0)},
  };
  for (const Case& c : cases) {
    backend_->SetDesktopResolution(c.desktopWidth, c.desktopHeight);
    ASSERT_TRUE(platform_->CreateDisplay(1024, 768, c.fullScreen, c.letterbox, 0)) << c.name;
    EXPECT_EQ(platform_->GetClientWidth(), c.clientWidth) << c.name;
    EXPECT_EQ(platform_->GetClientHeight(), c.clientHeight) << c.name;
    EXPECT_EQ(static_cast<int>(Framework().GetBackBufferWidth()), c.clientWidth) << c.name;
    EXPECT_EQ(platform_->GetLetterboxOffset(), c.offset) << c.name;
    // The game goes on reporting its own width; only the client area and the back buffer include
    // the bars.
    EXPECT_EQ(platform_->GetGameWidth(), 1024) << c.name;
  }
}

TEST_F(PlatformDisplayTest, WindowsMustFitInsideTheDesktopWithTheirFrame) {
  backend_->SetDesktopResolution(1920, 1080);
  // 1920 - 2 x 2 - 2 x 4 = 1908 wide; 1080 - 2 x 2 - 2 x 4 - 23 = 1045 high; both strict.
  EXPECT_TRUE(platform_->FitsDesktop(1907, 1044));
  // One side is over its limit while the other still fits, so each limit is tested alone.
  EXPECT_FALSE(platform_->FitsDesktop(1908, 1044));
  EXPECT_FALSE(platform_->FitsDesktop(1907, 1045));
}

TEST_F(PlatformDisplayTest, AWindowThatDoesNotFitBecomesFullScreenAndStaysSoSayingWhy) {
  TLogCapture log;
  // By the frame sums of the test above, a window here must be narrower than 1024 - 12 = 1012 and
  // lower than 768 - 35 = 733, so 1024x768 fails on both sides.
  backend_->SetDesktopResolution(1024, 768);
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, false, false, 0));
  EXPECT_TRUE(platform_->IsFullscreen());
  EXPECT_FALSE(platform_->IsWindowedAllowed());
  // The switch is turned down before the shell is asked, which is why the count of mode changes
  // stays at 0.
  EXPECT_FALSE(platform_->SetFullscreen(false));
  EXPECT_TRUE(platform_->IsFullscreen());
  EXPECT_EQ(shell_.displayModeChanges, 0);
  EXPECT_NE(log.Contents().find("No window mode: a 1024x768 window with its frame does not fit the 1024x768 desktop"),
            std::string::npos)
      << log.Contents();
}

// "presentpath", as it is when the window is made, chooses how the window presents; a value it does not
// know is logged and read as auto.
TEST(PlatformPresentPath, TheSettingChoosesThePath) {
  struct TCase {
    const char* value;  // null: unset
    winfw::PresentPath path;
    bool logged;
  } const cases[] = {
      {nullptr, winfw::PresentPath::kAuto, false},
      {"auto", winfw::PresentPath::kAuto, false},
      {"surface", winfw::PresentPath::kSurface, false},
      {"renderer", winfw::PresentPath::kRenderer, false},
      {"gpu", winfw::PresentPath::kAuto, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    TLogCapture log;
    // The setting has to be in place before the platform makes its window. Each row therefore
    // builds a platform of its own instead of using the fixture.
    if (c.value != nullptr) SetSetting("presentpath", c.value);
    auto backend = std::make_unique<winfw::HeadlessBackend>();
    // The platform takes over the backend, so this pointer may be used only while the platform
    // lives, inside the block below.
    winfw::HeadlessBackend* window = backend.get();
    {
      // The block ends the platform before the settings and the file system are reset for the next
      // row.
      const auto platform = TWinPlatform::Create(ParseCommandLine("game --multiple"), true, std::move(backend));
      ASSERT_TRUE(platform->CreateDisplay(1024, 768, false, false, 0));
      EXPECT_EQ(window->GetPresentPath(), c.path);
    }
    // The text names "gpu" itself, so it can be found only in the row with that value.
    const bool logged = log.Contents().find("The setting \"presentpath\" is \"gpu\", not auto, surface or renderer: "
                                            "auto is used") != std::string::npos;
    EXPECT_EQ(logged, c.logged) << log.Contents();
    // There is no fixture to clean up here. Without this, the last row's setting would reach
    // whatever test runs next in the process.
    ResetSettings();
    ResetFileSystem();
  }
}

TEST_F(PlatformDisplayTest, SwitchingGoesThroughTheShell) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, true, true, 0));
  EXPECT_EQ(platform_->GetLetterboxOffset(), TPoint(170, 0));
  EXPECT_TRUE(platform_->SetFullscreen(true));  // already: nothing to do
  EXPECT_EQ(shell_.displayModeChanges, 0);
  EXPECT_TRUE(platform_->SetFullscreen(false));
  EXPECT_EQ(shell_.displayModeChanges, 1);
  EXPECT_FALSE(platform_->IsFullscreen());
  EXPECT_EQ(platform_->GetClientWidth(), 1024);
  EXPECT_EQ(platform_->GetLetterboxOffset(), TPoint(0, 0));

  EXPECT_TRUE(platform_->SetLetterbox(false));  // windowed: only remembered
  EXPECT_EQ(shell_.displayModeChanges, 1);
  // Full screen uses the remembered choice: letterbox was turned off while windowed, so the width
  // is the plain 1024.
  EXPECT_TRUE(platform_->SetFullscreen(true));
  EXPECT_EQ(platform_->GetClientWidth(), 1024);
  EXPECT_TRUE(platform_->SetLetterbox(true));
  // The three changes are the switch to a window, the switch back to full screen, and the
  // letterbox turned on in full screen. Turning it off in the window added none.
  EXPECT_EQ(shell_.displayModeChanges, 3);
  EXPECT_EQ(platform_->GetClientWidth(), 1365);
}

TEST_F(PlatformDisplayTest, DisplayReportsItsModeAndSetsTheFrameTimer) {
  ASSERT_TRUE(platform_->CreateDisplay(800, 600, false, true, 0));
  int width = 0;
  int height = 0;
  // The starting values all differ from the expected ones, so an output that is never written
  // fails its check.
  bool fullScreen = true;
  bool letterbox = false;
  int multisample = -1;
  platform_->GetDisplayMode(&width, &height, &fullScreen, &letterbox, &multisample);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_FALSE(fullScreen);
  // Letterbox is reported as it was asked for, although a window does not use it.
  EXPECT_TRUE(letterbox);
  EXPECT_EQ(multisample, 0);
  // Each output is optional; a caller may pass null for those it does not want.
  platform_->GetDisplayMode(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(backend_->GetTimerInterval(0), static_cast<unsigned>(kFrameTimerMs));
  EXPECT_EQ(backend_->GetTitle(), "Tessaline Application");
  // A window shows without waiting for the display; full screen waits (vsync).
  EXPECT_FALSE(backend_->GetDisplayMode().vsync);
  const video::D3DPRESENT_PARAMETERS parameters = Framework().GetPresentParameters();
  // The flags are masked, so others may be set beside the one that matters. A lockable back buffer
  // is one whose pixels the processor can reach directly.
  EXPECT_EQ(parameters.Flags & video::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, video::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  EXPECT_EQ(Framework().GetDeviceSettings().BehaviorFlags & video::D3DCREATE_MULTITHREADED,
            video::D3DCREATE_MULTITHREADED);
  EXPECT_EQ(sound_.cooperativeLevel, kSoundPriorityLevel);
}

// A window waits for the display when "vsyncwinmode" asks; a run without a window is paced unless that
// setting is 0.
TEST_F(PlatformDisplayTest, WindowedVsyncFollowsTheSetting) {
  struct TCase {
    const char* headless;
    const char* vsyncwinmode;  // null: absent
    bool paced;
  } const cases[] = {
      {"0", nullptr, false}, {"0", "1", true}, {"0", "0", false},
      {"1", nullptr, true},  {"1", "1", true}, {"1", "0", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("headless ") + c.headless + ", vsyncwinmode " + (c.vsyncwinmode ? c.vsyncwinmode : "absent"));
    // A row with an absent setting needs it really absent, not left over from the row before.
    ResetSettings();
    SetSetting("headless", c.headless);
    if (c.vsyncwinmode != nullptr) SetSetting("vsyncwinmode", c.vsyncwinmode);
    ASSERT_TRUE(platform_->CreateDisplay(800, 600, false, false, 0));
    // The wait is set in two places, the device's presentation interval and the backend's display
    // mode. Both must agree with the row.
    EXPECT_EQ(Framework().GetPresentParameters().PresentationInterval,
              c.paced ? video::D3DPRESENT_INTERVAL_ONE : video::D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(backend_->GetDisplayMode().vsync, c.paced);
  }
}

TEST_F(PlatformDisplayTest, MultisamplingStepsDownToNone) {
  // The software device has no multisampling: 6, 4 and 2 are refused, none is taken.
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 6));
  EXPECT_EQ(Framework().GetPresentParameters().MultiSampleType, video::D3DMULTISAMPLE_NONE);
  int multisample = -1;
  // The mode reports the level that was obtained, 0, and not the 6 that was asked for.
  platform_->GetDisplayMode(nullptr, nullptr, nullptr, nullptr, &multisample);
  EXPECT_EQ(multisample, 0);
}

// Turns down every texture format it is offered, which leaves the display no device configuration
// to accept.
class RefusingTextures : public TTextureLink {
 public:
  bool SelectTextureFormats(video::UINT, video::D3DDEVTYPE, video::D3DFORMAT) override { return false; }
  std::unique_ptr<TTextureData> CreateTextureData() override { return nullptr; }
};

TEST_F(PlatformDisplayTest, ADisplayWithoutAnyDeviceIsLoggedAndFails) {
  TLogCapture log;
  RefusingTextures textures;
  // The links are copied, changed in one place and set again, so the others stay as the fixture
  // made them.
  TPlatformLinks links = platform_->GetLinks();
  links.textures = &textures;
  platform_->SetLinks(links);
  EXPECT_FALSE(platform_->CreateDisplay(800, 600, false, false, 0));
  EXPECT_EQ(Framework().GetD3D9Device(), nullptr);
  EXPECT_TRUE(log.Mentions("CreateDisplay: no device for a 800x600 back buffer"));
  // An interval of 0 shows that the frame timer was not started for a display that failed.
  EXPECT_EQ(backend_->GetTimerInterval(0), 0u);
}

TEST_F(PlatformDisplayTest, AFailedWindowPostsQuitAndStops) {
  backend_->SetFailWindowCreation(true);
  EXPECT_FALSE(platform_->CreateDisplay(800, 600, false, false, 0));
  // The failure ends the work before the device, so no attempt to create one may have been made.
  EXPECT_FALSE(Framework().WasDeviceCreationAttempted());
  winfw::Message message;
  ASSERT_TRUE(Framework().PeekMessage(&message, true));
  EXPECT_EQ(message.message, winfw::WM_QUIT);
  // For WM_QUIT the wParam carries the exit code. It is unsigned, hence the cast before comparing
  // with -1.
  EXPECT_EQ(static_cast<int>(message.wParam), -1);
}

TEST_F(PlatformDisplayTest, ARefusedSoundLevelIsLoggedAndTheDisplayStillMade) {
  TLogCapture log;
  // The sound refuses its level, but that is not a reason to fail: the display and its device must
  // still be there.
  sound_.cooperativeResult = video::E_FAIL;
  ASSERT_TRUE(platform_->CreateDisplay(800, 600, false, false, 0));
  EXPECT_NE(Framework().GetD3D9Device(), nullptr);
  EXPECT_TRUE(log.Mentions("File .\\platformdata, Line 2299"));
}

TEST_F(PlatformDisplayTest, BadSizesAreRefused) {
  EXPECT_FALSE(platform_->CreateDisplay(0, 600, false, false, 0));
  EXPECT_FALSE(platform_->CreateDisplay(800, -1, true, true, 0));
  // Zero and negative sizes are both caught before a window is made, so there is no handle.
  EXPECT_EQ(Framework().GetHWND(), nullptr);
}

class PortalPlayerTest : public PlatformFixture {
 protected:
  PortalPlayerTest() : PlatformFixture("game -pq=1") {}
};

TEST_F(PortalPlayerTest, ThePortalPlayerAlwaysReadsAsWindowed) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, true, false, 0));
  // The framework really is in full screen; it is the platform's own answer that differs for this
  // player.
  EXPECT_FALSE(Framework().IsWindowed());
  EXPECT_FALSE(platform_->IsFullscreen());
}

TEST_F(PlatformDisplayTest, DeviceEventsReachTheAssetsAndTheSoundHold) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  ASSERT_NE(TAssetManager::GetInstance(), nullptr);
  // Creating the display may already have touched the sound, so the record is emptied and the list
  // below must hold exactly one suspend.
  sound_.suspends.clear();
  HoldIfActive();  // the framework marks the device lost
  EXPECT_TRUE(platform_->IsHeld());
  EXPECT_EQ(sound_.suspends, std::vector<bool>{true});
  // A mode change: lost (the hold ends), then reset (activation).
  platform_->SetActive(false);
  // Deactivating may queue events of its own. They are dispatched and taken out first, so the
  // single event expected below can come only from the mode change.
  platform_->DispatchQueuedEvents();
  TakeEvents();
  platform_->CreateDisplay(640, 480, false, false, 0);
  EXPECT_FALSE(platform_->IsHeld());
  // The platform was made inactive above, so being active again is the work of the reset, which
  // also queues the activation event with code 1.
  EXPECT_TRUE(platform_->IsActive());
  ASSERT_EQ(platform_->GetQueuedEvents().size(), 1u);
  EXPECT_EQ(platform_->GetQueuedEvents().front().type, kEventActivate);
  EXPECT_EQ(platform_->GetQueuedEvents().front().code, 1);
}

}  // namespace
}  // namespace TS50
