// The window script's own globals: the key-frame jumps on thisAnim, the SDK functions of the shell
// layer, and window types by name.
#include <gtest/gtest.h>

#include <string>

#include "core/app/lua_stack.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/window/modal_window.h"
#include "core/window/window_script.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

class WindowScriptTest : public ::testing::Test {
 protected:
  ~WindowScriptTest() override { ResetSettings(); }

  // Runs the chunk and returns the global "result" as text.
  std::string Eval(const char* code) {
    lua_State* L = script_.GetLuaState();
    EXPECT_EQ(luaL_loadstring(L, code), 0) << lua_tostring(L, -1);
    EXPECT_EQ(LuaCallWithAlert(L, 0, 0), 0) << code;
    LuaGetGlobalRaw(L, "result");
    const std::string text = LuaToString(L, -1).CStr();
    lua_pop(L, 1);
    return text;
  }

  TLogCapture log_;
  TWindowScript script_;
};

// Each chunk sets thisAnim as an animation instance does before a Lua key frame, jumps, and reports
// "switchtotimeline/jumpto/stack depth".
TEST_F(WindowScriptTest, KeyFrameJumpsWorkOnThisAnim) {
  constexpr char kReport[] =
      " result = tostring(thisAnim.switchtotimeline) .. '/' .. tostring(thisAnim.jumpto) .. '/' .. #thisAnim.stack";
  struct TCase {
    const char* jump;
    const char* expected;
  };
  const TCase cases[] = {
      {"Gosub('walk')", "walk/nil/1"},
      {"Gosub('walk', 'start')", "walk/start/1"},
      {"GotoTimeline('run', 3)", "run/3/0"},
      {"GotoTimeline('run')", "run/nil/0"},
      {"GotoFrame('loop')", "nil/loop/0"},
      // The return address is the key frame after the one that called Gosub, on its timeline.
      {"Gosub('walk', 1); thisAnim.current = { a = 'walk', kf = 9 }; thisAnim.switchtotimeline = nil; Returnsub()",
       "idle/5/0"},
      {"Returnsub()", "nil/nil/0"},
  };
  for (const TCase& test : cases) {
    const std::string code = std::string("thisAnim = { current = { a = 'idle', kf = 4 }, stack = {} }; ") +
                             test.jump + ";" + kReport;
    EXPECT_EQ(Eval(code.c_str()), test.expected) << test.jump;
  }
  EXPECT_NE(log_.Contents().find("Error! Animation stack empty, but Returnsub() was called!"), std::string::npos);
  EXPECT_EQ(Eval("result = kTimePause .. ' ' .. kTimeDefault .. ' ' .. type(gAnimData)"), "-1 -2 table");
}

TEST_F(WindowScriptTest, SdkFunctionsWorkWithoutAShell) {
  SetSetting("quitafterms", "250");
  SetSetting("flag", "2");
  EXPECT_EQ(Eval("result = GetConfig('quitafterms', '0') .. ' ' .. GetConfig('missing', 'x')"), "250 x");
  EXPECT_EQ(Eval("result = tostring(IsEnabled('flag')) .. ' ' .. tostring(IsEnabled('missing'))"), "true false");
  EXPECT_EQ(Eval("result = GetTimer()"), "0");
  EXPECT_EQ(Eval("result = 'ok' for i = 1, 200 do if RandRange(3, 3) ~= 3 then result = 'bad' end end"), "ok");
  EXPECT_EQ(Eval("result = 'ok' for i = 1, 200 do local r = RandRange(-2, 2) if r < -2 or r > 2 or r % 1 ~= 0 "
                 "then result = 'bad' end end"),
            "ok");
  EXPECT_EQ(Eval("result = 'ok' for i = 1, 200 do local f = RandFloat() if f < 0 or f >= 1 then result = 'bad' end end"),
            "ok");
  EXPECT_EQ(Eval("result = tostring(StringToClipboard('x'))"), "false");
}

TEST_F(WindowScriptTest, WindowTypesAreLuaConstructors) {
  TModalWindow modal;
  script_.RegisterWindowType("Dialog", TModalWindow::ClassId());
  EXPECT_EQ(script_.FindWindowType("Dialog"), TModalWindow::ClassId());
  EXPECT_EQ(Eval("result = type(Dialog)"), "function");
  // Names are Lua source: anything but an identifier is refused.
  script_.RegisterWindowType("x() end os.exit() function y", TModalWindow::ClassId());
  EXPECT_EQ(script_.FindWindowType("x() end os.exit() function y"), nullptr);
  EXPECT_NE(log_.Contents().find("is not a Lua name"), std::string::npos);

  script_.ResetParentStack(&modal);
  script_.PushParent(nullptr);
  EXPECT_EQ(script_.GetCurrentParent(), nullptr);
  script_.ResetParentStack(&modal);
  EXPECT_EQ(script_.GetCurrentParent(), &modal);
}

}  // namespace
}  // namespace TS50
