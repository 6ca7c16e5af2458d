// A window manager with its window script and a 1024 x 768 root screen, the play field's window types
// registered, a "gGameWindow" table, an asset cache for pictures, a shell whose timer a test sets, and
// pictures made of pixels in memory. Lua handlers record what ran in the global list "calls".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture.h"
#include "game/game_item.h"
#include "game/game_window.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {

// A picture held in memory as packed pixels, one row after another.
class TPixelTexture final : public TTexture {
 public:
  TPixelTexture(const char* name, int width, int height, bool hasAlpha, std::vector<uint32_t> pixels)
      : name_(name), width_(width), height_(height), hasAlpha_(hasAlpha), pixels_(std::move(pixels)) {}
  bool CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override { return false; }
  bool Lock(uint32_t** pixels, int* pitch, TLockMode) override {
    if (!readable) return false;
    *pixels = pixels_.data();
    *pitch = width_;
    return true;
  }
  void Unlock() override {}
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  TString GetName() override { return name_; }
  bool IsSlow() override { return false; }
  bool IsRenderTarget() override { return false; }
  bool HasAlpha() override { return hasAlpha_; }
  void Clear() override {}
  bool Save(const TString&, float) override { return false; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }

  // False makes Lock fail, as a texture whose pixels are out of reach.
  bool readable = true;

 private:
  TString name_;
  int width_;
  int height_;
  bool hasAlpha_;
  std::vector<uint32_t> pixels_;
};

class PlayFieldTest : public WindowTest {
 protected:
  static constexpr uint32_t kOpaque = 0xFF336699u;
  static constexpr uint32_t kClear = 0x00336699u;

  PlayFieldTest() {
    root_->SetSize(TGameWindow::kWidth, TGameWindow::kHeight);
    manager_.RegisterWindowType("GameWindow", TGameWindow::ClassId());
    manager_.RegisterWindowType("GameItem", GameItem::ClassId());
    RunLua("gGameWindow = {} calls = {}");
  }
  ~PlayFieldTest() override {
    // The play fields go while the window script still binds their globals.
    manager_.Shutdown();
  }

  // Caches a picture of width x height under name whose left half is opaque and right half clear.
  std::shared_ptr<TPixelTexture> HalfClearPicture(const char* name, int width, int height, bool hasAlpha = true) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = x < width / 2 ? kOpaque : kClear;
    auto texture = std::make_shared<TPixelTexture>(name, width, height, hasAlpha, std::move(pixels));
    assets_.RegisterAsset(name, texture, false);
    kept_.push_back(texture);
    return texture;
  }

  // An atlas entry under name for rect of the page, stored turned or not.
  std::shared_ptr<TTexture> AtlasEntry(const char* name, const std::shared_ptr<TTexture>& page, TRect rect,
                                       bool turned) {
    auto proxy = TProxyTexture::Create(name, rect, page, turned);
    kept_.push_back(proxy);
    return proxy;
  }

  // Runs a window description (a Lua constructor call) in the root screen.
  void Describe(const std::string& description) {
    RunLua(description + "()");
    script_.ResetParentStack(root_);
  }
  TGameWindow* Field(const char* name = "field") { return WindowCast<TGameWindow>(root_->FindChildWindow(name, -1)); }
  GameItem* Item(const char* name) { return WindowCast<GameItem>(root_->FindChildWindow(name, -1)); }

  // What the handlers recorded since the last call, then forgotten.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    lua_State* L = script_.GetOwnLuaState();
    lua_getglobal(L, "calls");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      calls.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    RunLua("calls = {}");
    return calls;
  }

  void Press(int x, int y) { manager_.HandleEvent(Event(kEventLeftButtonDown, x, y)); }
  void Release(int x, int y) { manager_.HandleEvent(Event(kEventLeftButtonUp, x, y)); }
  void Move(int x, int y) { manager_.HandleEvent(Event(kEventMouseMove, x, y)); }
  static TSystemEvent Event(int type, int x, int y, int code = 0) {
    TSystemEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.code = code;
    return event;
  }

  TAssetManager assets_;
  TShellServicesDouble shell_{&manager_};
  std::vector<std::shared_ptr<TTexture>> kept_;
};

}  // namespace TS50
