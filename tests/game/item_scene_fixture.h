// Game items on the software device: a 64 x 64 renderer, an asset manager with the texture and animation
// kinds over a sandboxed assets folder, a window manager with its window script and root screen, the
// "GameItem" window type, the scripts' "gShader" and "gVertexQuad" fetched, the game's global functions
// bound, and a shell whose timer a test sets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/game_item.h"
#include "game/global_functions.h"
#include "game/item_shader_lua.h"
#include "game/level_assets.h"
#include "sys/os/clock.h"
#include "tests/core/graphics2d/animation_fixture.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {

class ItemSceneTest : public TAnimationFixture {
 protected:
  static constexpr uint32_t kBlack = 0xFF000000u;

  void SetUp() override {
    TAnimationFixture::SetUp();
    TWindowManager::SetStandaloneInstance(&manager_);
    // Before the shell, which would adopt the script as a task and delete it at its end.
    manager_.SetScript(&script_);
    shell_.emplace(&manager_);
    manager_.SetRootWindow(root_);
    manager_.RegisterWindowType("GameItem", GameItem::ClassId());
    RunLua("gShader = {} gVertexQuad = {}");
    ShaderLua::GetInstance()->Init();
    VertexQuadLua::GetInstance()->Init();
    BindGlobalFunctions(script_.GetLuaState());
  }

  void TearDown() override {
    ShaderLua::GetInstance()->Release();
    VertexQuadLua::GetInstance()->Release();
    ReleaseLevelAssets();
    manager_.Shutdown();
    shell_.reset();
    TWindowManager::SetStandaloneInstance(nullptr);
    TAnimationFixture::TearDown();
  }

  void RunLua(const std::string& code) {
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, code.c_str()) != 0) {
      ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
    }
  }
  // The value of a Lua expression as text ("nil" for nil).
  std::string Lua(const std::string& expression) {
    lua_State* L = script_.GetLuaState();
    std::string value = "nil";
    if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) != 0) {
      ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
    } else {
      value = lua_tostring(L, -1);
    }
    lua_settop(L, 0);
    return value;
  }

  // An item made from a description's fields (Lua text inside the braces) in the root screen.
  GameItem* MakeItem(const std::string& name, const std::string& fields) {
    RunLua("GameItem { name = '" + name + "', " + fields + " }()");
    script_.ResetParentStack(root_);
    GameItem* item = Item(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
  }
  GameItem* Item(const std::string& name) {
    return WindowCast<GameItem>(root_->FindChildWindow(name.c_str(), -1));
  }
  // Destroys the root screen's windows.
  void ClearScene() {
    root_->DeleteChildren();
    manager_.Update();
  }

  // A picture of width x height texels under name in the assets folder.
  void UsePicture(const std::string& name, int width, int height, const std::vector<uint32_t>& texels) {
    UseFiles({{name, EncodeRgbaPng(width, height, texels)}});
  }

  // One frame over the background: the root screen's windows, back to front, each in its own viewport
  // and clip as the window tree draws them. The screen itself is left out, so the background stays.
  void DrawScene(uint32_t background = kBlack) {
    ClearScreen(background);
    ASSERT_TRUE(renderer_->BeginDraw());
    for (auto child = root_->GetChildren().RBegin(); child != root_->GetChildren().REnd(); ++child)
      (*child)->DrawTree(0);
    renderer_->EndDraw();
  }

  TManualClockScope monotonic_{1000};
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
  std::optional<TShellServicesDouble> shell_;
};

}  // namespace TS50
