// Widgets made from descriptions, driven by the pointer and read back from the screen: a renderer over
// the software device, a window manager with its window script and a root screen on it, a dialog the
// widgets go in, and one-colour pictures registered under their names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/asset_manager.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {

class TWidgetPixelFixture : public TRenderFixture {
 protected:
  static constexpr uint32_t kBlack = 0xFF000000u;
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kBlue = 0xFF0000FFu;

  explicit TWidgetPixelFixture(int width, int height) : TRenderFixture({width, height}) {}

  void SetUp() override {
    TRenderFixture::SetUp();
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
    manager_.SetRootWindow(root_);
    root_->SetSize(options_.width, options_.height);
    dialog_ = new TModalWindow;
    manager_.PushModal(dialog_);
    dialog_->SetSize(options_.width, options_.height);
  }
  void TearDown() override {
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
    TRenderFixture::TearDown();
  }

  void RegisterPicture(const char* name, int width, int height, uint32_t colour) {
    assets_.RegisterAsset(name, MakeTexture(width, height, std::vector<uint32_t>(width * height, colour), 0), false);
  }

  // A widget in the dialog, made from the Lua description as the script layer makes one.
  template <typename Widget>
  Widget* Make(const std::string& description) {
    auto* widget = new Widget;
    dialog_->AddChild(widget, true);
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, ("return " + description).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_settop(L, 0);
      lua_pushnil(L);
    }
    TLuaObjectWrapper table(L);
    TWindowStyle style(&table);
    widget->Init(style);
    widget->PostChildrenInit(style);
    return widget;
  }

  // A pointer event at the screen point, routed by the manager.
  void Pointer(int type, int x, int y) {
    TSystemEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    manager_.HandleEvent(event);
  }

  // The dialog drawn on black.
  void DrawDialog() {
    ClearScreen(kBlack);
    ASSERT_TRUE(renderer_->BeginDraw());
    dialog_->DrawTree(0);
    renderer_->EndDraw();
  }

  TAssetManager assets_;
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
  TModalWindow* dialog_ = nullptr;
};

}  // namespace TS50
