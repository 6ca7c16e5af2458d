// Movies through the window script's Lua functions, with the platform's movie host: the null player
// that this platform has, and a scripted one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/asset_manager.h"
#include "core/base/settings.h"
#include "core/window/image.h"
#include "launch/command_line.h"
#include "platform/platform.h"
#include "sys/window/headless/headless_backend.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/fake_movie_player.h"
#include "tests/support/file_tree.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {
namespace {

class FlashHostLuaTest : public WindowTest {
 protected:
  FlashHostLuaTest() {
    RunLua("gDebugOut = {} function DebugOut(text) gDebugOut[#gDebugOut + 1] = text end");
    EXPECT_TRUE(WriteFileTree(movies_.Path(), {{"intro.swf", "movie"}}));
    TAssetManager::GetInstance()->RegisterAsset("splash.png", splash_, false);
  }
  ~FlashHostLuaTest() override {
    // The host goes before the platform it plays on.
    script_.StopMovieIfPlaying();
    platform_.reset();
    ResetSettings();
  }

  // Starts the body as the main script with the global "movie" naming the movie file.
  void RunWithMovie(const std::string& body) {
    RunLua("movie = '" + movies_.PathOf("intro.swf") + "'");
    RunMain(body);
  }
  // Advances the clock in steps, a pass of the script after each.
  void Run(int ms, int step = 16) {
    for (int done = 0; done < ms; done += step) {
      clock_.Advance(std::min(step, ms - done));
      Pass();
    }
  }
  TWindow* Find(const char* name) { return manager_.GetTopModal()->FindChildWindow(name, -1); }

  std::unique_ptr<TWinPlatform> platform_ = TWinPlatform::Create(ParseCommandLine("game --multiple"), true,
                                                                 std::make_unique<winfw::HeadlessBackend>());
  TClockShell shell_{&manager_};
  TTempFolder movies_;
  std::shared_ptr<TTestTexture> splash_ = TTestTexture::Make(nullptr, 40, 30, 40, 30);  // the cache holds it weakly
};

TEST_F(FlashHostLuaTest, WithoutAPlayerNoMovieStartsAndTheSplashShowsItsImage) {
  RunWithMovie("started = StartMovie(movie, false, true) DisplaySplash(movie, 'splash.png', 300) ended = GetTimer()");
  EXPECT_EQ(LuaString("tostring(started)"), "false");
  ASSERT_NE(Find("splashimage"), nullptr);
  EXPECT_NE(WindowCast<TImage>(Find("splashimage"))->GetTexture(), nullptr);
  EXPECT_FALSE(manager_.IsInputBlocked());
  Run(288);
  EXPECT_EQ(Global("ended"), "nil");
  Run(32);
  EXPECT_NE(Global("ended"), "nil");
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

TEST_F(FlashHostLuaTest, WithAPlayerTheSplashPlaysUntilTheMovieStops) {
  auto player = std::make_unique<TFakeMoviePlayer>();
  TFakeMoviePlayer& fake = *player;
  platform_->SetMoviePlayer(std::move(player));
  RunWithMovie(
      "started = StartMovie(movie, false, true) ready = IsMovieReady() StopMovie() "
      "DisplaySplash(movie, 'splash.png', 100) ended = GetTimer()");
  EXPECT_EQ(LuaString("tostring(started)"), "true");
  EXPECT_EQ(LuaString("tostring(ready)"), "true");
  // The splash's movie takes no input: the blocker is there, the image is not.
  EXPECT_TRUE(fake.HasControl());
  EXPECT_TRUE(fake.HasBlocker());
  EXPECT_EQ(Find("splashimage"), nullptr);
  Run(500);
  EXPECT_EQ(Global("ended"), "nil");
  fake.playing = false;
  Run(32);
  EXPECT_NE(Global("ended"), "nil");
  EXPECT_FALSE(fake.HasControl());
  EXPECT_FALSE(fake.HasBlocker());
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

}  // namespace
}  // namespace TS50
