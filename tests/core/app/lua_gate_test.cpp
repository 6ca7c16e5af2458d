// The gate of native code into Lua: a nest of native calls that goes on in another Lua thread, which counts
// its own nest afresh, ends in Lua's stack overflow error, never past the end of the machine stack, and the
// script goes on.
#include <gtest/gtest.h>

#include <string>

#include "core/app/lua_binding.h"
#include "core/app/lua_thread.h"
#include "core/app/lua_wrappers.h"
#include "sys/os/fiber.h"
#include "tests/core/app/lua_test_fixture.h"
#include "tests/support/lua_nests.h"

namespace TS50 {
namespace {

constexpr char kRefusal[] = "stack overflow (no room to run another Lua thread)";

// ReadName(t): t.name, read as the game's functions read the tables scripts hand them (on the universe's
// main thread, metamethods and all).
TString ReadName(TLuaTable* table) { return table != nullptr ? table->GetString("name", "") : TString(); }

// The script's own functions that enter its other threads: ReadName, and DoLuaString(code), which runs
// code in the script's innermost thread as the game's does.
class LuaGateTest : public ScriptTest {
 protected:
  LuaGateTest() { Prepare(); }

  void Prepare() {
    lua_State* L = script_->GetLuaState();
    LuaRegisterFunction(L, "ReadName", &ReadName);
    LuaRegisterMember(L, "DoLuaString", this, &LuaGateTest::DoLuaString);
    Run(kDeepLua);
  }
  void DoLuaString(TString code) { script_->DoLuaString(code); }

  // Calls the global function `name` with one result, so that a function it returns starts as the
  // script's coroutine, on a fiber of its own.
  int Start(const char* name) {
    LuaGetGlobalRaw(script_->GetLuaState(), name);
    return script_->RunFunction(0, 1);
  }
};

// The two nests a game maker met: at the deepest point of a nest, (a) a table read that runs a metamethod
// on the main thread, (b) DoLuaString into the script's own thread from inside a coroutine of the script,
// each going on with a whole nest there. On a coroutine's fiber one such step is past the stack's end; on
// the thread's own stack each step starts the nest over in a coroutine of its own, until the stack is short.
// Run as the main script and as a handler native code runs, each ends in Lua's error and the script goes on.
TEST_F(LuaGateTest, NestsGoingOnInAnotherThreadEndInLuasErrorAndTheScriptGoesOn) {
  const std::string metamethodNest =
      "local mt = {__index = function() Deep(function() end) end}\n"
      "Deep(function() ReadName(setmetatable({}, mt)) end)";
  const std::string metamethodHops =
      "local mt = {}\n"
      "mt.__index = function()\n"
      "  coroutine.wrap(function() Deep(function() ReadName(setmetatable({}, mt)) end) end)()\n"
      "end\n"
      "ReadName(setmetatable({}, mt))";
  const std::string doLuaStringNest =
      "coroutine.wrap(function() Deep(function() DoLuaString('Deep(function() end)') end) end)()";
  const std::string doLuaStringHops =
      "HOP = [[coroutine.wrap(function() Deep(function() DoLuaString(HOP) end) end)()]]\n"
      "DoLuaString(HOP)";
  enum class TPlace { kMainCoroutine, kHandlerInCoroutine, kMainState, kHandlerOnMainState };
  struct TCase {
    const char* name;
    TPlace place;
    const std::string& body;
  };
  const TCase cases[] = {
      {"(a) in the main script's coroutine", TPlace::kMainCoroutine, metamethodNest},
      {"(a) in a handler the coroutine is resumed with", TPlace::kHandlerInCoroutine, metamethodNest},
      {"(a) hopping on from the main state", TPlace::kMainState, metamethodHops},
      {"(a) hopping on from a handler called on the main state", TPlace::kHandlerOnMainState, metamethodHops},
      {"(b) in the main script's coroutine", TPlace::kMainCoroutine, doLuaStringNest},
      {"(b) in a handler the coroutine is resumed with", TPlace::kHandlerInCoroutine, doLuaStringNest},
      {"(b) hopping on from the main state", TPlace::kMainState, doLuaStringHops},
      {"(b) hopping on from a handler called on the main state", TPlace::kHandlerOnMainState, doLuaStringHops},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    const TLogCapture log;
    script_ = std::make_unique<TScript>();
    Prepare();
    const std::string body = "function Body()\n" + test.body + "\nend";
    Run(body.c_str());
    switch (test.place) {
      case TPlace::kMainCoroutine:
        Run("function Main() return Body end");
        Start("Main");
        break;
      case TPlace::kHandlerInCoroutine: {
        Run("function Main() return function() while true do coroutine.yield()() end end end");
        ASSERT_EQ(Start("Main"), 0);
        lua_State* L = script_->GetLuaState();
        LuaGetGlobalRaw(L, "Body");
        script_->Resume(1);
        break;
      }
      case TPlace::kMainState:
        Run("Body()");
        break;
      case TPlace::kHandlerOnMainState: {
        lua_State* L = script_->GetLuaState();
        LuaGetGlobalRaw(L, "Body");
        TLuaFunction(L).Call(0);
        break;
      }
    }
    EXPECT_TRUE(log.Mentions(kRefusal)) << log.Contents();
    // From a normal depth, in a coroutine of the script as on its main state, both enter other threads.
    Run("afterName = coroutine.wrap(function()\n"
        "  return ReadName(setmetatable({}, {__index = function() return 'read' end}))\n"
        "end)()\n"
        "coroutine.wrap(function() DoLuaString('afterCode = 1') end)()");
    EXPECT_EQ(GlobalString("afterName"), "read");
    EXPECT_EQ(GlobalNumber("afterCode"), 1);
  }
}

// Lua counts a nest that stays in one thread itself, a coroutine that counts on from it included, and an
// entry with no Lua below it has no nest to go on: the gate lets those in wherever the stack stands - at the
// deepest point of a coroutine's nest, and on a fiber with far less stack than a nest takes.
TEST_F(LuaGateTest, EntriesWithoutAFreshCountAreLetInAtAnyDepth) {
  Run(R"lua(function Main() return function()
    Deep(function()
      DoLuaString("sameThread = 'ran'")
      wrapped = coroutine.wrap(function() return "ran" end)()
    end)
  end end)lua");
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalString("sameThread"), "ran");
  EXPECT_EQ(GlobalString("wrapped"), "ran");
  TFiber fiber([&] {
    script_->DoLuaString("onFiber = ReadName(setmetatable({}, {__index = function() return 'ran' end}))");
  });
  fiber.Resume();
  EXPECT_EQ(GlobalString("onFiber"), "ran");
  EXPECT_FALSE(log_.Mentions(kRefusal)) << log_.Contents();
}

// CallOnMainThread(f): calls f on the universe's main thread from a native function outside the binding;
// whether it ran.
int CallOnMainThread(lua_State* L) {
  lua_State* main = LuaMainThread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, main, 1);
  const bool ran = LuaCallWithAlert(main, 0, 0) == 0;
  if (!ran) lua_pop(main, 1);
  lua_pushboolean(L, ran);
  return 1;
}

// Refused where no registered function of a script made it, an entry fails as a call does, with the refusal
// logged, and the script goes on.
TEST_F(LuaGateTest, ARefusalOutsideTheBindingIsLogged) {
  lua_pushcfunction(script_->GetLuaState(), &CallOnMainThread);
  LuaSetGlobalRaw(script_->GetLuaState(), "CallOnMainThread");
  Run(R"lua(function Main() return function()
    Deep(function() ran = CallOnMainThread(function() end) end)
    after = "went on"
  end end)lua");
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalString("after"), "went on");
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "ran");
  EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
  lua_pop(L, 1);
  EXPECT_TRUE(log_.Mentions(std::string("Lua error: ") + kRefusal)) << log_.Contents();
}

// A plain coroutine thread resumed from the deepest point of a nest in another thread is refused there, runs
// nothing, and stays as it was: resumed again from the frame loop, it runs from its start.
TEST_F(LuaGateTest, APlainThreadWhoseResumeIsRefusedCanBeResumedLater) {
  TLuaThread plain(script_->GetLuaState(), -1);
  lua_State* T = plain.GetLuaState();
  ASSERT_EQ(luaL_loadstring(T, "plainRan = 'ran'"), 0);
  LuaRegisterMember(script_->GetLuaState(), "ResumePlain", &plain, &TLuaThread::Resume);
  Run(R"lua(function Main() return function()
    Deep(function() resumed, message = pcall(ResumePlain, 0) end)
  end end)lua");
  ASSERT_EQ(Start("Main"), 0);
  Run("assert(resumed == false)");
  EXPECT_NE(GlobalString("message").find(kRefusal), std::string::npos);
  EXPECT_EQ(GlobalString("plainRan"), "<not a string>");
  EXPECT_EQ(plain.Resume(0), 0);
  EXPECT_EQ(GlobalString("plainRan"), "ran");
}

}  // namespace
}  // namespace TS50
