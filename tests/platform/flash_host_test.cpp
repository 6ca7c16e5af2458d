// The movie host over a scripted player: the start rules, where the movie is looked for, its
// variables, where the input goes, what a stop puts back, and the full-screen size rule.
#include "platform/flash_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/string_table.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "core/render/renderer.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "sys/video/surface_pixels.h"
#include "tests/platform/platform_test_fixture.h"
#include "tests/support/fake_movie_player.h"
#include "tests/support/file_tree.h"
#include "tests/support/string_table_writer.h"

namespace TS50 {
namespace {

using Calls = std::vector<std::string>;

// The platform owns the scripted player, and every host made here borrows both by reference. A
// host therefore has to be destroyed before the fixture, which holds as long as tests keep theirs
// in local variables.
class FlashHostTest : public PlatformFixture {
 protected:
  FlashHostTest() {
    auto player = std::make_unique<TFakeMoviePlayer>();
    // The raw pointer is taken before the move, because the unique_ptr is null afterwards. It
    // stays valid while the platform keeps this player.
    player_ = player.get();
    platform_->SetMoviePlayer(std::move(player));
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetRootWindow(root_);
    EXPECT_TRUE(WriteFileTree(movies_.Path(), {{"intro.swf", "movie"}}));
  }
  ~FlashHostTest() override {
    // The manager is a member and still alive in this body. It is shut down while it is still the
    // standalone instance, and the instance pointer is cleared before the member goes, so nothing
    // is left pointing at a destroyed manager.
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
    TRenderer::DestroyInstance();
  }

  // A display of that size, with the renderer set up as the application shell sets it up.
  void ShowDisplay(int width, int height, bool fullScreen, bool letterbox = false) {
    // A failed ASSERT in this helper returns from the helper alone. The calling test is marked as
    // failed but carries on with its next line.
    ASSERT_TRUE(platform_->CreateDisplay(width, height, fullScreen, letterbox, 0));
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->SetOption("width", TString::Format("%d", width));
    renderer->SetOption("height", TString::Format("%d", height));
    renderer->SetViewport(TRect(0, 0, width, height));
  }

  // An empty name gives the full path of the fixture's own movie. Another name is passed on
  // unchanged, so a relative one leaves the search for the file to the host.
  std::unique_ptr<TFlashHost> MakeHost(const std::string& movie = "") {
    return std::make_unique<TFlashHost>(movie.empty() ? movies_.PathOf("intro.swf").c_str() : movie.c_str(),
                                        *platform_, *player_);
  }

  TTempFolder movies_;
  TWindowManager manager_;
  // Made by its initializer, so it exists when the constructor body hands it to the manager. The
  // fixture itself never deletes it.
  TScreen* root_ = new TScreen;
  TFakeMoviePlayer* player_ = nullptr;
};

// The rows add up to one rule: the lowest accepted version is the largest of 4, 6 when
// translating, and the setting. With translate and a setting of "3" that is max(4, 6, 3) = 6, so
// version 5 is refused. A setting that is no number adds nothing, so version 4 still starts.
TEST_F(FlashHostTest, AStartNeedsAnInstalledPlayerOfTheRequiredVersion) {
  struct Case {
    const char* name;
    bool installed;
    int version;
    bool translate;
    const char* requiredSetting;  // "flashmajorversion"; null: not set
    bool started;
  };
  const Case cases[] = {
      {"not installed", false, 9, false, nullptr, false},
      {"version 4", true, 4, false, nullptr, true},
      {"version 3", true, 3, false, nullptr, false},
      {"version 5 without translate", true, 5, false, nullptr, true},
      {"version 5 to translate", true, 5, true, nullptr, false},
      {"version 6 to translate", true, 6, true, nullptr, true},
      {"setting 9, version 8", true, 8, false, "9", false},
      {"setting 9, version 9", true, 9, false, "9", true},
      {"a lower setting never lowers", true, 5, true, "3", false},
      {"a setting that is no number", true, 4, false, "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform and the player serve all rows, so a "9" left from an earlier row would raise
    // the limit for a later one.
    ResetSettings();
    if (c.requiredSetting != nullptr) SetSetting("flashmajorversion", c.requiredSetting);
    player_->installed = c.installed;
    player_->majorVersion = c.version;
    // The cursor has to be visible before the start. Otherwise a hidden cursor afterwards would
    // not show that this start hid it.
    platform_->ShowCursor(true);
    auto host = MakeHost();
    // The third argument gives the input to the movie, which is why blocked game input can be
    // expected exactly when the start succeeds.
    EXPECT_EQ(host->Start(false, c.translate, true), c.started);
    EXPECT_EQ(player_->HasControl(), c.started);
    EXPECT_EQ(platform_->IsCursorShown(), !c.started);
    EXPECT_EQ(manager_.IsInputBlocked(), c.started);
    EXPECT_EQ(Framework().IsInDialogBoxMode(), c.started);
    // A missing player is refused before any call to it. A version refusal is not held to that,
    // since the version is asked of a control that has already been created.
    if (!c.installed) {
      EXPECT_TRUE(player_->calls.empty());
    }
    // The host goes without a Stop call here, so this also checks that its destructor takes the
    // control away.
    host.reset();
    EXPECT_FALSE(player_->HasControl());
    player_->calls.clear();
  }
}

TEST_F(FlashHostTest, AStartPlacesTheControlOverTheGameAndLoadsTheMovie) {
  ASSERT_TRUE(platform_->CreateDisplay(1024, 768, true, true, 0));
  const TPoint offset = platform_->GetLetterboxOffset();
  // Without an offset, a control wrongly placed at 0,0 would pass the comparison below.
  ASSERT_NE(offset.x, 0);
  const std::string area = std::to_string(offset.x) + "," + std::to_string(offset.y) + " 1024x768";
  auto host = MakeHost();
  // The arguments are, in order: loop the movie, translate it, and let it take the input.
  ASSERT_TRUE(host->Start(true, true, false));
  // The whole sequence is compared, so order counts: the blocker comes before the control, the
  // version is read once the control exists, and the movie is put last, after its variables and
  // loop flag. Any extra call fails the test too.
  EXPECT_EQ(player_->TakeCalls(),
            (Calls{"CreateBlocker " + area, "CreateControl " + area, "GetMajorVersion", "Put FlashVars=''",
                   "Put Loop=true", "Put Movie='" + movies_.PathOf("intro.swf") + "'"}));
  // The movie takes no input: the blocker takes it, and the game's buttons stay live.
  EXPECT_TRUE(player_->HasBlocker());
  EXPECT_FALSE(manager_.IsInputBlocked());
}

TEST_F(FlashHostTest, TheMovieIsLookedForUnderAssetsFirstAndARefusedPutFailsTheStart) {
  TTempFolder folder;
  ASSERT_TRUE(WriteFileTree(folder.Path(), {{"assets/both.swf", "a"}, {"both.swf", "b"}, {"top.swf", "c"}}));
  // The temporary folder may be reached through a symbolic link, while the current directory reads
  // back resolved. The expected paths are built from the resolved form so that the two can match.
  const std::string root = std::filesystem::canonical(folder.Path()).string();
  // Relative movie names depend on the working directory, so it is set before any host is made.
  // Being declared after the folder, this object is destroyed before it.
  TScopedWorkingDirectory workingDirectory(root);
  struct Case {
    const char* movie;
    const char* refused;  // a property the player refuses; null: none
    bool translate;
    const char* loaded;   // the path put into "Movie", relative to the folder; null: none
    bool started;
  };
  // The contents of "loaded" show how far a start got. When "Movie" itself is refused, the put is
  // still recorded and then the start fails; a refused "Loop" or "FlashVars" ends the start before
  // the movie is put.
  const Case cases[] = {
      {"both.swf", nullptr, false, "assets/both.swf", true},
      {"top.swf", nullptr, false, "top.swf", true},
      {"none.swf", nullptr, false, nullptr, false},
      {"both.swf", "Movie", false, "assets/both.swf", false},
      {"both.swf", "Loop", false, nullptr, false},
      {"both.swf", "FlashVars", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + " " + (c.refused != nullptr ? c.refused : ""));
    // The player is shared by the rows, so a refusal from the row before has to be taken out
    // first.
    player_->refusedProperties.clear();
    if (c.refused != nullptr) player_->refusedProperties.insert(c.refused);
    auto host = MakeHost(c.movie);
    EXPECT_EQ(host->Start(false, c.translate, false), c.started);
    const Calls calls = player_->TakeCalls();
    // For a row that loads nothing the text is empty. No recorded call is empty, so its count is 0
    // as expected.
    const std::string put = c.loaded != nullptr ? "Put Movie='" + root + "/" + c.loaded + "'" : "";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), put), c.loaded != nullptr ? 1 : 0);
    // A failed start leaves no window behind.
    if (!c.started) {
      // The size is checked first because the next line steps back two entries from the end. The
      // last two calls must be the control's removal and then the blocker's.
      ASSERT_GE(calls.size(), 2u);
      EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"DestroyControl", "DestroyBlocker"}));
      EXPECT_FALSE(player_->HasBlocker());
    }
  }
}

// Labels with the prefix lose it, values are percent-encoded, and pairs are joined with "&" in
// label order, not row order: title is written before n in the table, yet the result is
// "n=3&title=Hi%20there". Numbered labels keep their full name.
TEST_F(FlashHostTest, FlashVarsComeFromTheStringTableInLabelOrder) {
  TFileSystemSandbox sandbox;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    const char* vars;
  };
  const Case cases[] = {
      {"one label", {{"FLASH_title", "Hi there"}, {"menu", "Menu"}}, "title=Hi%20there"},
      {"two labels", {{"FLASH_title", "Hi there"}, {"FLASH_n", "3"}}, "n=3&title=Hi%20there"},
      {"numbered labels when no FLASH_", {{"flash01_02", "a&b"}, {"flash7", "x"}}, "flash01_02=a%26b&flash7=x"},
      {"no label", {{"menu", "Menu"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileTree(sandbox.Path(), {{"assets/strings.xml", StringTableXml(c.rows)}}));
    // The order matters: the table is written, the index is rebuilt, and then the table is
    // reloaded by its bare name.
    ClearAssetIndex();
    InitFileSystem();
    ASSERT_TRUE(platform_->GetStringTable()->Reload("strings.xml"));
    auto host = MakeHost();
    EXPECT_EQ(std::string(host->BuildFlashVars().CStr()), c.vars);
    ASSERT_TRUE(host->Start(false, true, false));
    const Calls calls = player_->TakeCalls();
    // Start must put the same text that BuildFlashVars returns, once. Counting, instead of
    // comparing the whole list, also tolerates calls left by the previous row's host when it was
    // destroyed.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("Put FlashVars='") + c.vars + "'"), 1);
  }
}

TEST_F(FlashHostTest, VariablesReadBackTheDefaultUnlessTheMovieDefinesThem) {
  auto host = MakeHost();
  ASSERT_TRUE(host->Start(false, false, false));
  // The three entries differ in kind: a plain string, the string "undefined", and a number. Only
  // the first is handed back; the other two fall back to the default.
  player_->variables = {{"score", TString("12")}, {"name", TString("undefined")}, {"count", 3}};
  EXPECT_EQ(host->GetVariable("score", "d"), "12");
  EXPECT_EQ(host->GetVariable("name", "d"), "d");     // the movie does not define it
  EXPECT_EQ(host->GetVariable("count", "d"), "d");    // no string
  EXPECT_EQ(host->GetVariable("missing", "d"), "d");  // the call fails
  host->SetVariable("level", "2");
  EXPECT_EQ(host->GetVariable("level", "d"), "2");
  EXPECT_TRUE(host->IsPlaying());
  player_->playing = false;
  EXPECT_FALSE(host->IsPlaying());

  // A control that went away by itself answers nothing, yet the stop still destroys it.
  player_->playing = true;
  player_->controlVanished = true;
  player_->calls.clear();
  EXPECT_FALSE(host->IsPlaying());
  EXPECT_EQ(host->GetVariable("score", "d"), "d");
  host->SetVariable("level", "3");
  // Neither the query, the read nor the write may reach the player once its control is gone, so
  // the list cleared above must still be empty.
  EXPECT_TRUE(player_->TakeCalls().empty());
  host->Stop();
  EXPECT_EQ(player_->TakeCalls(), (Calls{"DestroyControl", "DestroyBlocker"}));
}

TEST_F(FlashHostTest, InputGoesToTheMovieOrThroughTheBlockerToTheGame) {
  ASSERT_TRUE(platform_->CreateDisplay(320, 200, false, false, 0));
  const auto button = [](winfw::UINT message) { return winfw::Message{nullptr, message, 0, 0}; };
  {
    // The movie takes the input: the game's buttons are blocked, and right buttons never reach the movie.
    auto host = MakeHost();
    ASSERT_TRUE(host->Start(false, false, true));
    EXPECT_TRUE(manager_.IsInputBlocked());
    EXPECT_FALSE(player_->HasBlocker());
    // The result tells whether the message went on to the movie. False means that it was held
    // back, as both right button messages must be.
    EXPECT_TRUE(player_->SendToControl(button(winfw::WM_LBUTTONDOWN)));
    EXPECT_FALSE(player_->SendToControl(button(winfw::WM_RBUTTONDOWN)));
    EXPECT_FALSE(player_->SendToControl(button(winfw::WM_RBUTTONUP)));
    host->Stop();
    EXPECT_FALSE(manager_.IsInputBlocked());
  }
  {
    // Without: the blocker hands keys and the left button to the game's window procedure, nothing else.
    auto host = MakeHost();
    ASSERT_TRUE(host->Start(false, false, false));
    EXPECT_FALSE(manager_.IsInputBlocked());
    // Drops what the display and the start have queued, so that the list below holds nothing but
    // the results of the four messages.
    TakeEvents();
    player_->SendToBlocker(button(winfw::WM_LBUTTONDOWN));
    player_->SendToBlocker(button(winfw::WM_LBUTTONUP));
    player_->SendToBlocker(button(winfw::WM_RBUTTONDOWN));
    player_->SendToBlocker(winfw::Message{nullptr, winfw::WM_KEYDOWN, 'A', 0});
    std::vector<int> types;
    for (const TSystemEvent& event : TakeEvents()) types.push_back(event.type);
    // Four messages go in and three events come out, in the order sent. The right button is the
    // one left out.
    EXPECT_EQ(types, (std::vector<int>{kEventLeftButtonDown, kEventLeftButtonUp, kEventKeyDown}));
  }
}

TEST_F(FlashHostTest, AStopPutsBackWhatTheStartChangedAndIsSafeTwice) {
  ShowDisplay(320, 200, false);
  // The root is made smaller than the 320x200 display, so that a repaint of the root can be told
  // from a repaint of the whole buffer.
  root_->SetSize(100, 50);
  video::IDirect3DDevice9* device = Framework().GetD3D9Device();
  const auto whiteScreen = [device] {
    device->Clear(0, nullptr, video::D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  };
  // The root screen's rectangle in its background colour, white around it (the back buffer has no alpha).
  const auto expectRepainted = [device, this] {
    constexpr uint32_t kRgb = 0x00FFFFFFu;
    const uint32_t background = TColor32(root_->GetBackgroundColor()).argb & kRgb;
    const std::vector<uint32_t> pixels = video::ReadBackBufferPixels(device);
    // The size check has to come before the indexing below. It expects 320 x 200 = 64000 pixels
    // without padding between rows.
    ASSERT_EQ(pixels.size(), 320u * 200u);
    EXPECT_EQ(pixels[0] & kRgb, background);
    // The index is y x 320 + x. The root's last pixel is (99, 49), at 15779; 15780 is the first to
    // its right, and 50 x 320 = 16000 the first below it. These neighbours catch a repaint that is
    // one pixel too large, provided the background is not white itself.
    EXPECT_EQ(pixels[49 * 320 + 99] & kRgb, background);
    EXPECT_EQ(pixels[49 * 320 + 100] & kRgb, kRgb);
    EXPECT_EQ(pixels[50 * 320] & kRgb, kRgb);
  };
  platform_->ShowCursor(true);
  auto host = MakeHost();
  ASSERT_TRUE(host->Start(false, false, false));
  EXPECT_FALSE(platform_->IsCursorShown());
  EXPECT_TRUE(Framework().IsInDialogBoxMode());
  // Taken after the start, so that focus changes made by the display or the start do not count
  // towards the stop.
  const int focusBefore = backend_->GetFocusCount();
  player_->calls.clear();

  // White is laid down just before the stop, so any background colour found afterwards was painted
  // by it.
  whiteScreen();
  host->Stop();
  EXPECT_EQ(player_->TakeCalls(), (Calls{"DestroyControl", "DestroyBlocker"}));
  EXPECT_EQ(backend_->GetFocusCount(), focusBefore + 1);
  EXPECT_TRUE(platform_->IsCursorShown());
  EXPECT_FALSE(Framework().IsInDialogBoxMode());
  expectRepainted();

  // The second finds nothing to destroy and repaints again.
  whiteScreen();
  // The first stop has already cleared the flag. It is set again by hand to show that a second
  // stop clears it even with no movie left, while the focus count stays where it was.
  Framework().SetDialogBoxModeFlag(true);
  host->Stop();
  EXPECT_TRUE(player_->TakeCalls().empty());
  EXPECT_EQ(backend_->GetFocusCount(), focusBefore + 1);
  EXPECT_TRUE(platform_->IsCursorShown());
  EXPECT_FALSE(Framework().IsInDialogBoxMode());
  expectRepainted();
}

TEST_F(FlashHostTest, DxBrokenRefusesAStartAndStopsAMovieThatStartedMeanwhile) {
  SetSetting("dxbroken", "1");
  platform_->ShowCursor(true);
  auto host = MakeHost();
  EXPECT_FALSE(host->Start(false, false, true));
  // The setting is checked before the player is touched: no control is made and then removed.
  EXPECT_TRUE(player_->TakeCalls().empty());
  EXPECT_TRUE(platform_->IsCursorShown());

  SetSetting("dxbroken", "0");
  // This turns the setting on during the last put, after the check at the beginning of the start
  // has passed. The start must look again once the movie is loaded and undo its work. Searching
  // from position 0 with rfind makes the comparison a prefix test.
  player_->onCall = [](const std::string& call) {
    if (call.rfind("Put Movie", 0) == 0) SetSetting("dxbroken", "1");
  };
  EXPECT_FALSE(host->Start(false, false, true));
  const Calls calls = player_->TakeCalls();
  // The movie was to take the input, so there was no blocker, and the control's removal is the
  // final call.
  EXPECT_EQ(calls.back(), "DestroyControl");
  EXPECT_FALSE(player_->HasControl());
  EXPECT_FALSE(manager_.IsInputBlocked());
  EXPECT_FALSE(Framework().IsInDialogBoxMode());
  EXPECT_TRUE(platform_->IsCursorShown());
}

TEST_F(FlashHostTest, OnlyAnActiveFullScreenGameGrowsItsWindowToTheMovie) {
  struct Case {
    const char* name;
    bool fullScreen;
    bool active;
    bool hosted;
    bool moved;
  };
  const Case cases[] = {
      {"full screen", true, true, false, true},
      {"windowed", false, true, false, false},
      {"inactive", true, false, false, false},
      {"hosted", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowDisplay(1024, 768, c.fullScreen);
    auto host = MakeHost();
    ASSERT_TRUE(host->Start(false, false, false));
    // The display shrinks under the playing movie.
    ShowDisplay(800, 600, c.fullScreen);
    platform_->SetActive(c.active);
    platform_->SetHosted(c.hosted, false);
    // The backend keeps adding to its list of moves, and setting up the display may have added
    // some. Only entries after this point belong to the query below.
    const size_t movesBefore = backend_->GetWindowMoves().size();
    TLogCapture log;
    // The query does more than answer: it is also where the window is grown back to the size the
    // movie started with. In the first row that is 1024x768 over a display that is now 800x600.
    EXPECT_TRUE(host->IsPlaying());
    const std::vector<winfw::HeadlessBackend::WindowMove> moves(backend_->GetWindowMoves().begin() + movesBefore,
                                                                 backend_->GetWindowMoves().end());
    if (c.moved) {
      EXPECT_EQ(moves, (std::vector<winfw::HeadlessBackend::WindowMove>{{0, 0, 1024, 768}}));
      EXPECT_TRUE(log.Mentions("TFlashHost::IsPlaying: Resizing platform hwnd to 1024x768 from 800x600"));
    } else {
      EXPECT_TRUE(moves.empty());
    }
    // The same platform goes on to the next row, which must begin active and not hosted.
    platform_->SetActive(true);
    platform_->SetHosted(false, false);
  }
}

}  // namespace
}  // namespace TS50
