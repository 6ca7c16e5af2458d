// The window script's message wait: the main script runs as a coroutine that waits in
// HandleGetMessage; messages, button commands, injected functions and deferred commands reach it.
#include <gtest/gtest.h>

#include <string>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/window/message.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

class WindowScriptWaitTest : public WindowTest {
 protected:
  // Starts the main script's coroutine: a loop over the wait. Each wake appends "<message name or
  // none>/<type of the command>" to the global `log`; a command is called and its result logged too. A
  // message named "stop" ends it (a script started while another waits would be injected into it).
  void RunWaitLoop(const std::string& wait) {
    RunMain("log = {} while true do local m, c = " + wait +
            " if m and m.name == 'stop' then return end"
            " log[#log + 1] = (m and m.name or 'none') .. '/' .. type(c) "
            " if c then log[#log + 1] = tostring(c()) end end");
  }
  void StopWaitLoop() {
    script_.OnMessage(new TMessage(kGeneric, "stop"), nullptr);
    EXPECT_FALSE(script_.IsYielded());
  }

  // The global `log` joined with spaces.
  std::string Log() {
    RunLua("joined = table.concat(log or {}, ' ')");
    return Global("joined");
  }
  // A wrapped Lua function returning the text.
  std::unique_ptr<TLuaFunction> Function(const std::string& result) {
    lua_State* L = script_.GetOwnLuaState();
    luaL_loadstring(L, ("return function() return '" + result + "' end").c_str());
    lua_call(L, 0, 1);
    return std::make_unique<TLuaFunction>(L);
  }
};

TEST_F(WindowScriptWaitTest, AMessageResumesTheWaitingScriptAtOnce) {
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitNotStarted);
  EXPECT_EQ(script_.GetWaitDepth(), -1);
  RunWaitLoop("HandleGetMessage()");
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitForMessage);
  EXPECT_TRUE(script_.IsYielded());

  // Nothing handles it on the root screen: it bubbles to the script.
  manager_.PostMessage(new TMessage(kButtonPress, "ok"));
  manager_.ProcessMessages();
  EXPECT_EQ(Log(), "ok/nil");

  // A button's Lua command: the action message and the function.
  const auto command = Function("pressed");
  manager_.OnScriptMessage(new TMessage(kCommandOnly, "LuaAction:ok"), command.get());
  EXPECT_EQ(Log(), "ok/nil LuaAction:ok/function pressed");
  // A command alone comes with an empty command message.
  manager_.OnScriptMessage(nullptr, command.get());
  EXPECT_EQ(Log(), "ok/nil LuaAction:ok/function pressed /function pressed");
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitForMessage);
  RunLua("queued = #gMessageQueue .. ' ' .. #gCommandQueue");
  EXPECT_EQ(Global("queued"), "0 0");
}

TEST_F(WindowScriptWaitTest, MessagesForAScriptThatDoesNotWaitAreQueued) {
  // Before the script runs, and while it waits elsewhere than in HandleGetMessage.
  const auto command = Function("later");
  script_.OnMessage(new TMessage(kGeneric, "early"), nullptr);
  RunMain("coroutine.yield() log = { 'resumed' }");
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitRunning);
  manager_.OnScriptMessage(new TMessage(kButtonPress, "busy"), command.get());
  RunLua("queued = gMessageQueue[1].name .. ' ' .. gMessageQueue[2].name .. ' ' .. gCommandQueue[1]() .. ' ' .. "
         "tostring(gMessageToQueue) .. tostring(gMessageCommand)");
  EXPECT_EQ(Global("queued"), "early busy later nilnil");
  EXPECT_EQ(Log(), "");
  // The coroutine ends on its next pass.
  Pass();
  EXPECT_EQ(Log(), "resumed");
  EXPECT_FALSE(script_.IsYielded());
}

TEST_F(WindowScriptWaitTest, TheTimeoutDecidesWhenAnEmptyWaitEnds) {
  struct TCase {
    const char* wait;
    int wakesAfterMs;  // -1: only a message wakes it
  };
  const TCase cases[] = {{"HandleGetMessage(100)", 100}, {"HandleGetMessage(nil)", 0}, {"HandleGetMessage()", -1},
                         {"HandleGetMessage(1, 2)", -1}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.wait);
    RunWaitLoop(test.wait);
    if (test.wakesAfterMs > 0) {
      clock_.Advance(test.wakesAfterMs - 1);
      Pass();
      EXPECT_EQ(Log(), "");
      clock_.Advance(1);
    }
    Pass();
    if (test.wakesAfterMs >= 0) {
      EXPECT_EQ(Log(), "none/nil");
    } else {
      clock_.Advance(100000);
      Pass();
      EXPECT_EQ(Log(), "");
      script_.OnMessage(new TMessage(kGeneric, "m"), nullptr);
      EXPECT_EQ(Log(), "m/nil");
    }
    StopWaitLoop();
  }
}

TEST_F(WindowScriptWaitTest, InjectedFunctionsRunInsideTheWaitOrAreQueued) {
  RunWaitLoop("HandleGetMessage()");
  lua_State* L = script_.GetLuaState();
  luaL_loadstring(L, "return 'injected'");
  // A call into the waiting script is packaged and handed to it: HandleGetMessage returns (nil, function).
  EXPECT_EQ(script_.RunFunction(0, 0), 0);
  EXPECT_EQ(Log(), "none/function injected");
  StopWaitLoop();

  // Not waiting: the function goes to the command queue, and the answer is true all the same.
  RunMain("coroutine.yield()");
  L = script_.GetLuaState();
  luaL_loadstring(L, "return 'queued'");
  EXPECT_TRUE(script_.InjectFunction());
  RunLua("queued = gCommandQueue[#gCommandQueue]() .. ' ' .. tostring(__injectfunction_temp)");
  EXPECT_EQ(Global("queued"), "queued nil");
}

TEST_F(WindowScriptWaitTest, DeferredCommandsRunOutsideTheCoroutineOneAfterAnother) {
  // Each yield with a command in gDeferredCommand is answered with its result; the last one fails.
  RunMain(
      "log = {} "
      "for i = 1, 200 do gDeferredCommand = function() return coroutine.running() == nil and i end "
      "  log[1] = coroutine.yield() end "
      "gDeferredCommand = function() error('broken command') end "
      "log[2] = tostring(coroutine.yield()) "
      "HandleGetMessage()");
  EXPECT_EQ(Log(), "200 nil");
  EXPECT_TRUE(log_.Mentions("broken command"));
  EXPECT_EQ(Global("gDeferredCommand"), "nil");
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitForMessage);
}

// A message delivered by a handler that runs on the waiting coroutine's stack cannot resume it: it is
// queued, not lost, and the wait goes on.
TEST_F(WindowScriptWaitTest, AMessageFromAboveTheWaitIsQueued) {
  RunWaitLoop("HandleGetMessage()");
  lua_State* L = script_.GetLuaState();
  lua_pushlightuserdata(L, &script_);
  lua_pushcclosure(
      L,
      [](lua_State* state) {
        auto* script = static_cast<TWindowScript*>(lua_touserdata(state, lua_upvalueindex(1)));
        script->OnMessage(new TMessage(kGeneric, "from above"), nullptr);
        return 0;
      },
      1);
  ASSERT_EQ(LuaCallWithAlert(L, 0, 0), 0);
  EXPECT_EQ(Log(), "");
  RunLua("queued = gMessageQueue[1].name");
  EXPECT_EQ(Global("queued"), "from above");
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitForMessage);
  script_.OnMessage(new TMessage(kGeneric, "next"), nullptr);
  EXPECT_EQ(Log(), "next/nil");
  StopWaitLoop();
}

TEST_F(WindowScriptWaitTest, OnlyTheScriptsCoroutineWaits) {
  RunLua("ok, err = pcall(HandleGetMessage) ok = tostring(ok)");
  EXPECT_EQ(Global("ok"), "false");
  EXPECT_NE(Global("err").find("called outside the script's coroutine"), std::string::npos);
  RunMain("local inner = coroutine.create(function() HandleGetMessage() end) "
          "ok, err = coroutine.resume(inner) ok = tostring(ok)");
  EXPECT_EQ(Global("ok"), "false");
  EXPECT_NE(script_.GetWaitState(), TWindowScript::kWaitForMessage);
}

TEST_F(WindowScriptWaitTest, AScriptThatEndsOnAMessageStaysFinished) {
  RunMain("HandleGetMessage()");
  script_.OnMessage(new TMessage(kGeneric, "last"), nullptr);
  EXPECT_EQ(script_.GetWaitState(), TWindowScript::kWaitFinished);
  EXPECT_FALSE(script_.IsYielded());
  // Later messages are queued.
  script_.OnMessage(new TMessage(kGeneric, "after"), nullptr);
  RunLua("queued = gMessageQueue[1].name");
  EXPECT_EQ(Global("queued"), "after");
}

}  // namespace
}  // namespace TS50
