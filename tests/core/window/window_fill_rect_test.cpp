// FillRect from Lua draws at once, clipped to the root screen.
#include <gtest/gtest.h>

#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

class WindowFillRectTest : public TRenderFixture {
 protected:
  void SetUp() override {
    TRenderFixture::SetUp();
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
    manager_.SetRootWindow(root_);
    root_->SetSize(32, 24);
  }
  void TearDown() override {
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
    TRenderFixture::TearDown();
  }

  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
};

TEST_F(WindowFillRectTest, TheRectangleIsClippedToTheRootScreen) {
  ClearScreen(0xFF000000u);
  ASSERT_TRUE(Begin2dFrame());
  lua_State* L = script_.GetLuaState();
  // Fractions are truncated; the missing alpha of the second fill counts 0 (a fill writes alpha as given).
  ASSERT_EQ(luaL_dostring(L, "FillRect({-5.9, 10.7, 100, 20}, {1, 0, 0, 1}) FillRect({0, 0, 4, 4}, {0, 1, 0})"), 0);
  End2dFrame();
  ExpectScreen(TRect(0, 0, 32, 20),
               [](int x, int y) { return y >= 10 ? 0xFFFF0000u : x < 4 && y < 4 ? 0x0000FF00u : 0xFF000000u; },
               0xFF000000u);
}

}  // namespace
}  // namespace TS50
