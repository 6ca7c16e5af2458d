#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "tests/support/log_capture.h"

namespace TS50 {

// A script in its own state, the log captured, settings and files cleaned up.
class ScriptTest : public ::testing::Test {
 protected:
  ~ScriptTest() override {
    ResetSettings();
    ResetNoJitSetting();
    ResetFileSystem();
  }

  // Runs code in the script's innermost state; fails the test on errors.
  void Run(const char* code) {
    lua_State* L = script_->GetLuaState();
    ASSERT_EQ(luaL_loadstring(L, code), 0) << lua_tostring(L, -1);
    ASSERT_EQ(script_->RunFunction(0, 0), 0) << code;
  }
  // Runs code loaded under a chunk name, as a script file is.
  void RunNamed(const char* chunkName, const char* code) {
    lua_State* L = script_->GetLuaState();
    const std::string name = std::string("=") + chunkName;
    ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), name.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(script_->RunFunction(0, 0), 0) << code;
  }
  double GlobalNumber(const char* name) {
    lua_State* L = script_->GetLuaState();
    LuaGetGlobalRaw(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  std::string GlobalString(const char* name) {
    lua_State* L = script_->GetLuaState();
    LuaGetGlobalRaw(L, name);
    const char* text = lua_tostring(L, -1);
    std::string value = text != nullptr ? text : "<not a string>";
    lua_pop(L, 1);
    return value;
  }
  // Registers a Lua file with the file layer; the text must outlive the test.
  static void AddFile(const char* name, const std::string& text) {
    RegisterMemoryFile(name, text.data(), static_cast<unsigned>(text.size()));
  }

  TLogCapture log_;
  std::unique_ptr<TScript> script_ = std::make_unique<TScript>();
};

}  // namespace TS50
