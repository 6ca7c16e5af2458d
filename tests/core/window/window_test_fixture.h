// A window manager installed without a shell, with its window script and an 800 x 600 root screen, and
// windows that record what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "sys/os/clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_window.h"

namespace TS50 {

using TRecordingWindow = TRecording<TWindow>;
using TRecordingModal = TRecording<TModalWindow>;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    WindowEvents().clear();
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
    manager_.SetRootWindow(root_);
    root_->SetSize(800, 600);
  }
  ~WindowTest() override {
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
  }

  // A window added to the parent at (x, y) with the size given.
  template <typename Window = TRecordingWindow>
  Window* Add(TWindow* parent, const char* name, TRect rect = TRect(0, 0, 0, 0)) {
    auto* window = new Window(name);
    window->MoveTo(rect.left, rect.top);
    window->SetSize(rect.Width(), rect.Height());
    parent->AddChild(window, true);
    return window;
  }

  // The names of the children, front first.
  static std::vector<std::string> ChildNames(const TWindow* window) {
    std::vector<std::string> names;
    for (TWindow* child : window->GetChildren()) names.push_back(child->GetName().CStr());
    return names;
  }

  // The value of a Lua expression, wrapped.
  std::unique_ptr<TLuaObjectWrapper> Lua(const std::string& expression) {
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, ("return " + expression).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_settop(L, 0);
      lua_pushnil(L);
    }
    return std::make_unique<TLuaObjectWrapper>(L);
  }

  // The value of a Lua expression as a string; "<nil>" when it is none.
  std::string LuaString(const std::string& expression) {
    lua_State* L = script_.GetLuaState();
    std::string value = "<nil>";
    if (luaL_dostring(L, ("return " + expression).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
    } else if (lua_isstring(L, -1)) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      value.assign(text, length);
    }
    lua_settop(L, 0);
    return value;
  }

  void RunLua(const std::string& code) {
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, code.c_str()) != 0) {
      ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
    }
  }

  // Starts the body as the main script's coroutine.
  void RunMain(const std::string& body) { script_.DoLuaString(("return function() " + body + " end").c_str()); }
  // One pass of the main task list over the script.
  void Pass() {
    if (script_.IsReady(TTask::kUpdatePass)) script_.Run();
  }
  // A global as text ("nil" for nil).
  std::string Global(const char* name) {
    lua_State* L = script_.GetOwnLuaState();
    lua_getglobal(L, name);
    const std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return text;
  }

  TManualClockScope clock_{1000};
  TLogCapture log_;
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
};

}  // namespace TS50
