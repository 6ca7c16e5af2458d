// The custom cursor: drawn by pixels on the software device at the pointer, faded, hidden while the
// pointer is away or the scripts hide it; the cursor animation; the device cursor beside it in a running
// game, which also shuts down with the pointer inside its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/base/system_event.h"
#include "core/graphics2d/sprite.h"
#include "core/render/surface_texture.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/cursor.h"
#include "game/custom_cursor.h"
#include "game/user_options.h"
#include "tests/core/graphics2d/animation_fixture.h"
#include "tests/game/options_run_fixture.h"

namespace TS50 {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
// A 4 x 3 picture, red but for its hot spot (1, 2), green.
constexpr int kImageWidth = 4;
constexpr int kImageHeight = 3;
constexpr TPoint kHotSpot(1, 2);

std::string CursorPng() {
  std::vector<uint32_t> pixels(kImageWidth * kImageHeight, kRed);
  pixels[kHotSpot.y * kImageWidth + kHotSpot.x] = kGreen;
  return EncodeRgbaPng(kImageWidth, kImageHeight, pixels);
}

// The user options over a 64 x 64 root screen of a window manager without a shell, the cursor functions
// bound, the picture "cursor.png" and the animation "anim/spin.xml" in the assets folder.
class CursorPixelTest : public TAnimationFixture {
 protected:
  void SetUp() override {
    TAnimationFixture::SetUp();
    UseAnimation("spin", 2, {{{{"name", "main"}, {"frametime", "50"}}, {{{"frame", "1"}}, {{"frame", "2"}}}}},
                 {{"cursor.png", CursorPng()}});
    ASSERT_NE(TSurfaceTexture::Get("cursor.png", true), nullptr);
    TWindowManager::SetStandaloneInstance(&windows_);
    windows_.SetScript(&script_);
    windows_.SetRootWindow(root_);
    root_->SetSize(options_.width, options_.height);
    SetSetting("encryptionkey", "kwpzmrtqJXVB");
    CreateUserOptions();
    BindCursorLua(script_.GetLuaState());
  }
  void TearDown() override {
    Cursor::GetInstance()->Release();
    DeleteUserOptions();
    windows_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
    TAnimationFixture::TearDown();
  }

  void Lua(const std::string& code) {
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, code.c_str()) != 0) ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
    lua_settop(L, 0);
  }
  void Pointer(int type, int x = 0, int y = 0) {
    TSystemEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    windows_.HandleEvent(event);
  }
  // A frame of the overlays alone, on black.
  void DrawFrame() {
    ClearScreen(kBlack);
    ASSERT_TRUE(renderer_->BeginDraw());
    for (TWindow* overlay : windows_.GetOverlays()) overlay->DrawTree(0);
    renderer_->EndDraw(false);
  }
  // The picture drawn with its hot spot at the point, black around it; colours as the picture's scaled.
  void ExpectCursorAt(const TPoint& point, float scale = 1.0f) {
    const auto channel = [scale](uint32_t colour) {
      return TS50::TColor(TColor32(colour)).r * scale * 255.0f;
    };
    const TRect image(point.x - kHotSpot.x, point.y - kHotSpot.y, point.x - kHotSpot.x + kImageWidth,
                      point.y - kHotSpot.y + kImageHeight);
    const std::vector<uint32_t> pixels = Pixels();
    for (int y = 0; y < options_.height; ++y) {
      for (int x = 0; x < options_.width; ++x) {
        const uint32_t pixel = pixels[static_cast<size_t>(y * options_.width + x)] & 0x00FFFFFFu;
        if (!image.Contains(TPoint(x, y))) {
          ASSERT_EQ(pixel, 0u) << x << "," << y;
          continue;
        }
        const bool hot = x == point.x && y == point.y;
        const float red = hot ? 0.0f : channel(kRed);
        const float green = hot ? scale * 255.0f : 0.0f;
        ASSERT_NEAR(static_cast<float>((pixel >> 16) & 0xFF), red, 1.0f) << x << "," << y;
        ASSERT_NEAR(static_cast<float>((pixel >> 8) & 0xFF), green, 1.0f) << x << "," << y;
        ASSERT_EQ(pixel & 0xFF, 0u) << x << "," << y;
      }
    }
  }
  void ExpectNothingDrawn() { ExpectScreen(TRect(0, 0, 0, 0), kBlack, kBlack); }

  TWindowScript script_;
  TWindowManager windows_;
  TScreen* root_ = new TScreen;
};

TEST_F(CursorPixelTest, WithoutACursorWindowTheFunctionsDoNothingAndSaySoOnce) {
  Lua("SetCursor('cursor.png', 1, 2) SetCursorAlpha(0.5) ShowCursor(false)");
  EXPECT_EQ(UserOptions::GetInstance()->GetCursorWindow(), nullptr);
  int lines = 0;
  for (const std::string& text : log_.Texts()) lines += text.find("no custom cursor window") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(CursorPixelTest, ThePictureSitsWithItsHotSpotOnThePointerWhileThePointerIsIn) {
  UserOptions::GetInstance()->ApplyDisplayOptions();
  TCustomCursor* cursor = UserOptions::GetInstance()->GetCursorWindow();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->GetRect(), TRect(0, 0, options_.width, options_.height));
  Lua("SetCursor('cursor.png', 1, 2)");
  // Nothing before the pointer first moves.
  DrawFrame();
  ExpectNothingDrawn();
  Pointer(kEventMouseMove, 20, 30);
  DrawFrame();
  ExpectCursorAt(TPoint(20, 30));

  Lua("SetCursorAlpha(0.5)");
  Pointer(kEventMouseMove, 40, 10);
  DrawFrame();
  ExpectCursorAt(TPoint(40, 10), 0.5f);
  Lua("SetCursorAlpha(1)");

  // The pointer left the window: nothing, until it moves again.
  Pointer(kEventMouseLeave);
  DrawFrame();
  ExpectNothingDrawn();
  Pointer(kEventMouseMove, 10, 12);
  DrawFrame();
  ExpectCursorAt(TPoint(10, 12));

  // Hidden by the scripts while the custom cursor is on.
  Lua("ShowCursor(false)");
  DrawFrame();
  ExpectNothingDrawn();
  Lua("ShowCursor(true)");
  DrawFrame();
  ExpectCursorAt(TPoint(10, 12));
}

TEST_F(CursorPixelTest, TheCursorAnimationPlaysUntilAPictureIsSet) {
  Cursor& cursor = *Cursor::GetInstance();
  Lua("SetCursorAnimation('anim/missing.xml', 3, 4)");
  EXPECT_FALSE(cursor.IsAnimating());
  EXPECT_EQ(cursor.GetAnimation(), nullptr);
  Lua("SetCursorAnimation('anim/spin.xml', 3, 4)");
  EXPECT_TRUE(cursor.IsAnimating());
  ASSERT_NE(cursor.GetAnimation(), nullptr);
  EXPECT_TRUE(cursor.GetAnimation()->IsAnimating(0));
  EXPECT_EQ(cursor.GetHotSpotX(), 3);
  EXPECT_EQ(cursor.GetHotSpotY(), 4);
  UserOptions::GetInstance()->ApplyDisplayOptions();
  Lua("SetCursor('cursor.png', 0, 0)");
  EXPECT_FALSE(cursor.IsAnimating());
  EXPECT_FALSE(cursor.GetAnimation()->IsAnimating(0));
  cursor.Release();
  EXPECT_EQ(cursor.GetAnimation(), nullptr);
}

TEST_F(CursorPixelTest, TheUserOptionsForgetACursorWindowTheWindowManagerDestroyed) {
  UserOptions::GetInstance()->ApplyDisplayOptions();
  ASSERT_NE(UserOptions::GetInstance()->GetCursorWindow(), nullptr);
  // The manager deletes its overlays when it shuts down first.
  windows_.Shutdown();
  EXPECT_EQ(UserOptions::GetInstance()->GetCursorWindow(), nullptr);
  Lua("SetCursorAlpha(0.5)");
}

using CursorRunTest = OptionsRunTest;

bool DeviceCursorShown() { return TAppShell::Get()->GetPlatform()->IsCursorShown(); }

TEST_F(CursorRunTest, ShowCursorHidesTheCustomCursorOrTheDeviceCursorAndTheGameEndsWithThePointerIn) {
  ASSERT_TRUE(Run({[] {
                     BindCursorLua(GetGameLuaState());
                     SendEvent(kEventMouseMove, 100, 100);
                     TCustomCursor* cursor = Options().GetCursorWindow();
                     ASSERT_NE(cursor, nullptr);
                     EXPECT_FALSE(cursor->IsPointerOutside());
                     EXPECT_TRUE(Manager().GetTopModal()->IsTrackingMouseLeave(cursor));
                     Lua("ShowCursor(false)");
                     EXPECT_FALSE(cursor->IsCursorEnabled());
                     EXPECT_FALSE(DeviceCursorShown());
                     Lua("ShowCursor(true)");
                     EXPECT_TRUE(cursor->IsCursorEnabled());
                     EXPECT_FALSE(DeviceCursorShown());
                     // With the custom cursor off the device cursor is the one shown or hidden.
                     Lua("ToggleCustomCursor()");
                     EXPECT_TRUE(DeviceCursorShown());
                     Lua("ShowCursor(false)");
                     EXPECT_FALSE(DeviceCursorShown());
                     EXPECT_FALSE(cursor->IsCursorEnabled());
                     Lua("ShowCursor(true) ToggleCustomCursor()");
                     SendEvent(kEventMouseMove, 120, 90);
                   },
                   // A frame drawn with the pointer in; the run then ends with it there.
                   [] { EXPECT_FALSE(Options().GetCursorWindow()->IsPointerOutside()); }}));
}

}  // namespace
}  // namespace TS50
