#include "core/app/lua_thread.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>

#include "core/app/lua_binding.h"
#include "core/app/lua_errors.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/task.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "tests/core/app/lua_test_fixture.h"

namespace TS50 {
namespace {

// Every coroutine test runs on fibers and, where the behaviour is the same,
// with "nojit" (plain Lua coroutines) as well.
class CoroutineTest : public ScriptTest, public ::testing::WithParamInterface<bool> {
 protected:
  CoroutineTest() {
    if (GetParam()) {
      SetSetting("nojit", "1");
      ResetNoJitSetting();
      script_ = std::make_unique<TScript>();
    }
  }

  // Calls the global function `name` with one result, so that a function it
  // returns starts as the coroutine.
  int Start(const char* name) {
    lua_State* L = script_->GetLuaState();
    LuaGetGlobalRaw(L, name);
    return script_->RunFunction(0, 1);
  }
};

INSTANTIATE_TEST_SUITE_P(FibersAndPlain, CoroutineTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NoJit" : "Fiber"; });

TEST_P(CoroutineTest, ReturnedFunctionRunsAsCoroutineResumedOncePerUpdatePass) {
  Run(R"(
    function Flow() step = 1; coroutine.yield(); step = 2; coroutine.yield(); step = 3 end
    function Main() return Flow end)");
  lua_State* main = script_->GetOwnLuaState();
  const int height = lua_gettop(main);
  TTaskList list;
  list.Add(script_.get());

  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalNumber("step"), 1);
  EXPECT_TRUE(script_->IsYielded());
  EXPECT_TRUE(script_->IsScheduled());
  EXPECT_NE(script_->GetLuaState(), main);
  EXPECT_EQ(script_->GetChild()->IsOnFiber(), !GetParam());
  EXPECT_EQ(lua_gettop(main), height);

  list.Run(TTask::kDrawPass);
  EXPECT_EQ(GlobalNumber("step"), 1);
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(GlobalNumber("step"), 2);
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(GlobalNumber("step"), 3);
  EXPECT_FALSE(script_->IsYielded());
  EXPECT_FALSE(script_->IsScheduled());
  EXPECT_EQ(script_->GetChild(), nullptr);
  EXPECT_EQ(script_->GetLuaState(), main);
  list.Remove(script_.get());
}

TEST_P(CoroutineTest, CoroutineEndingInItsFirstRunIsUnscheduledOnTheNextPass) {
  Run("function Main() return function() done = 1 end end");
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalNumber("done"), 1);
  EXPECT_EQ(script_->GetChild(), nullptr);
  EXPECT_TRUE(script_->IsScheduled());
  script_->Animate();
  EXPECT_FALSE(script_->IsScheduled());
}

TEST_P(CoroutineTest, ReturnedFunctionIsLeftAloneUnlessExactlyOneResultIsAsked) {
  Run("function Main() started = 1; return function() ran = 1 end, 7 end");
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);
  LuaGetGlobalRaw(L, "Main");
  ASSERT_EQ(script_->RunFunction(0, 0), 0);
  EXPECT_EQ(lua_gettop(L), height);
  LuaGetGlobalRaw(L, "Main");
  ASSERT_EQ(script_->RunFunction(0, 2), 0);
  EXPECT_EQ(lua_gettop(L), height + 2);
  EXPECT_TRUE(lua_isfunction(L, -2));
  EXPECT_EQ(GlobalNumber("ran"), 0);
  EXPECT_EQ(script_->GetChild(), nullptr);
  lua_settop(L, height);
}

TEST_P(CoroutineTest, AnErrorInsideTheCoroutineEndsItAndIsLoggedWithTheCoroutinesTraceback) {
  RunNamed("game.lua", R"(function Fail(what)
  error(what)
end
function Main()
  return function()
    coroutine.yield()
    Fail("boom")
  end
end)");
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_TRUE(log_.Entries().empty());
  script_->Animate();
  EXPECT_EQ(script_->GetChild(), nullptr);
  EXPECT_FALSE(script_->IsScheduled());
  const std::vector<std::string> expected = {
      "Lua error: game.lua:2: boom\n"
      "stack traceback:\n"
      "\t[C]: in function 'error'\n"
      "\tgame.lua:2: in function 'Fail'\n"
      "\tgame.lua:7: in function <game.lua:5>"};
  EXPECT_EQ(log_.Entries(), expected);
}

// A request to end the program interrupts a script in a loop that never yields; once the request is
// overdue, not even a script that catches its errors keeps going.
TEST_P(CoroutineTest, ARequestToEndInterruptsARunawayCoroutine) {
  ResetTermination();
  TManualClockScope clock(0);
  LuaRegisterFunction(script_->GetLuaState(), "Tick", +[] { AdvanceManualClock(1); });
  RunNamed("game.lua", R"(function Main()
  return function()
    while true do end
  end
end
function Stubborn()
  return function()
    while true do xpcall(function() while true do Tick() end end, _AlertWithTraceback) end
  end
end)");
  RequestTermination();
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(script_->GetChild(), nullptr);
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0], "Lua error: game.lua:3: interrupted\nstack traceback:\n\tgame.lua:3: in function <game.lua:2>");

  ASSERT_EQ(Start("Stubborn"), 0);
  EXPECT_EQ(script_->GetChild(), nullptr);
  EXPECT_EQ(PollTermination(), TTerminationStage::kOverdue);
  EXPECT_GE(GetMonotonicMs(), kTerminationGraceMs);
  // Stopped as the program ends, neither its protected calls nor the coroutine failed of themselves:
  // nothing is logged of the stop.
  EXPECT_EQ(log_.Entries().size(), 1u);
  ClearScriptInterrupt();
  Run("afterwards = 1");  // the frame loop has ended: shut-down scripts run again
  EXPECT_EQ(GlobalNumber("afterwards"), 1);
  // and their errors are told again.
  Run("xpcall(function() error('in a shut-down script') end, _AlertWithTraceback)");
  ASSERT_EQ(log_.Entries().size(), 2u);
  EXPECT_NE(log_.Entries()[1].find("in a shut-down script"), std::string::npos);
  ResetTermination();
}

// A request armed from another thread reaches a loop of a few steps around slow native calls at its next
// step: the call under way returns and the next is never made (by count alone, hundreds more would be).
// So it does in a coroutine the script makes itself, which is armed while coroutine.resume or
// coroutine.wrap runs it.
TEST_P(CoroutineTest, ARequestArmedFromAnotherThreadStopsALoopOfSlowCallsAtItsNextStep) {
  static int calls = 0;
  LuaRegisterFunction(script_->GetLuaState(), "SlowCall", +[] {
    // The request comes while the third call runs, as a signal's would.
    if (++calls == 3) std::thread([] {
        RequestTermination();
        LuaArmInterruptHooks();
      }).join();
  });
  const char* const loops[] = {
      "function Main() return function() while true do SlowCall() end end end",
      "function Main() return function()\n"
      "  coroutine.wrap(function() while true do SlowCall() end end)()\nend end",
      "function Main() return function()\n"
      "  assert(coroutine.resume(coroutine.create(function() while true do SlowCall() end end)))\nend end",
  };
  for (const char* loop : loops) {
    SCOPED_TRACE(loop);
    ResetTermination();
    calls = 0;
    const size_t logged = log_.Entries().size();
    RunNamed("game.lua", loop);
    ASSERT_EQ(Start("Main"), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(script_->GetChild(), nullptr);
    ASSERT_EQ(log_.Entries().size(), logged + 1);
    const std::string error = log_.Entries().back();
    EXPECT_EQ(error.rfind("Lua error: game.lua:", 0), 0u) << error;
    EXPECT_NE(error.substr(0, error.find('\n')).find(": interrupted"), std::string::npos) << error;
  }
  ResetTermination();
}

// A script's own coroutines behave as Lua's: values pass in and out of resume, yield and wrap, a wrapped
// coroutine's error goes on in its caller with where it was called, and an ended one cannot be resumed.
TEST_P(CoroutineTest, AScriptsOwnCoroutinesBehaveAsLuasOwn) {
  RunNamed("own.lua", R"(local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  return c * 2, 'done'
end)
local ok1, sum = coroutine.resume(co, 1, 2)
local ok2, doubled, word = coroutine.resume(co, 5)
local ok3, dead = coroutine.resume(co)
resumed = table.concat({tostring(ok1), sum, tostring(ok2), doubled, word, tostring(ok3), dead}, ' ')
local counter = coroutine.wrap(function(start) for n = start, start + 1 do coroutine.yield(n) end end)
wrapped = counter(7) .. ' ' .. counter()
local failing = coroutine.wrap(function() error('broken') end)
local ok, message = pcall(function() local result = failing() return result end)
failed = tostring(ok) .. ' ' .. message
status = coroutine.status(co))");
  EXPECT_EQ(GlobalString("resumed"), "true 3 true 10 done false cannot resume dead coroutine");
  EXPECT_EQ(GlobalString("wrapped"), "7 8");
  EXPECT_EQ(GlobalString("failed"), "false own.lua:12: own.lua:11: broken");
  EXPECT_EQ(GlobalString("status"), "dead");
}

// What a script leaves in the global `answer` when its function Main's result runs as a coroutine started
// from native code, as the SDK starts the main script's, in a state with Lua's base and string libraries
// and its own coroutines alone, on the thread's own stack: the answers the SDK's are held to.
std::string StockAnswer(const char* chunkName, const std::string& source) {
  lua_State* L = luaL_newstate();
  for (lua_CFunction opener : {&luaopen_base, &luaopen_string}) {
    lua_pushcfunction(L, opener);
    lua_call(L, 0, 0);
  }
  const std::string name = std::string("=") + chunkName;
  std::string answer;
  if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    answer = std::string("failed: ") + lua_tostring(L, -1);
  } else {
    lua_getglobal(L, "Main");
    lua_call(L, 0, 1);
    lua_State* coroutine = lua_newthread(L);
    lua_insert(L, -2);
    lua_xmove(L, coroutine, 1);
    if (lua_resume(coroutine, 0) != 0) {
      answer = std::string("failed: ") + lua_tostring(coroutine, -1);
    } else {
      lua_getglobal(L, "answer");
      answer = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
    }
  }
  lua_close(L);
  return answer;
}

// Each value as text, separated by blanks.
constexpr char kShowValues[] = R"(local function show(...)
  local text = ''
  for i = 1, select('#', ...) do text = text .. (i > 1 and ' ' or '') .. tostring((select(i, ...))) end
  return text
end
)";

// The SDK's coroutine.resume and coroutine.wrap fail as Lua's own do, with the same words and the same
// place, in the main script's coroutine as in a stock state's.
TEST_P(CoroutineTest, AScriptsOwnCoroutinesFailWithLuasOwnMessages) {
  struct TCase {
    const char* what;
    const char* code;  // the body of a function whose results are shown
    const char* expected;
  };
  const TCase cases[] = {
      {"resume of a number", "return coroutine.resume(42)",
       "false msgs.lua:7: bad argument #1 to 'resume' (coroutine expected)"},
      {"wrap of a number", "return coroutine.wrap(42)",
       "false msgs.lua:7: bad argument #1 to 'wrap' (Lua function expected)"},
      {"wrap of a native function", "return coroutine.wrap(print)",
       "false msgs.lua:7: bad argument #1 to 'wrap' (Lua function expected)"},
      {"resume of a dead coroutine",
       "local co = coroutine.create(function() end) coroutine.resume(co) return coroutine.resume(co)",
       "true false cannot resume dead coroutine"},
      {"resume of the running coroutine", "return coroutine.resume(coroutine.running())",
       "true false cannot resume running coroutine"},
      {"resume of the coroutine that resumed this one",
       "local outer = coroutine.running() "
       "return coroutine.resume(coroutine.create(function() return coroutine.resume(outer) end))",
       "true true false cannot resume normal coroutine"},
      {"error inside resume", "return coroutine.resume(coroutine.create(function() error('broken') end))",
       "true false msgs.lua:7: broken"},
      {"error inside wrap, with its place", "return coroutine.wrap(function() error('broken') end)()",
       "false msgs.lua:7: msgs.lua:7: broken"},
      {"error value that is no text, through wrap", "return coroutine.wrap(function() error(true) end)()",
       "false true"},
      {"too many results through resume",
       "return (coroutine.resume(coroutine.create(function() return 1, 2, 3, 4, 5, unpack({}, 1, 7996) end)))",
       "false msgs.lua:7: too many results to resume"},
      {"too many results through wrap",
       "return (coroutine.wrap(function() return 1, 2, 3, 4, 5, unpack({}, 1, 7996) end)())",
       "false msgs.lua:7: too many results to resume"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = std::string(kShowValues) +
                               "function Main() return function()\n  answer = show(pcall(function() " + c.code +
                               " end))\nend end";
    ASSERT_EQ(StockAnswer("msgs.lua", source), c.expected);
    RunNamed("msgs.lua", source.c_str());
    ASSERT_EQ(Start("Main"), 0);
    EXPECT_EQ(GlobalString("answer"), c.expected);
  }
}

// Coroutines nest in coroutines, through wrap and through resume, as deep as in a stock state, in the main
// script's coroutine (on a fiber, where the nest uses the fiber's stack) and in the plain state; one more
// fails with Lua's own "C stack overflow", which pcall catches.
TEST_P(CoroutineTest, AScriptsOwnCoroutinesNestAsDeepAsLuasOwn) {
  const std::string probe = R"(local function nestWrapped(level)
  reached = level
  return coroutine.wrap(function() return nestWrapped(level + 1) end)()
end
local function nestResumed(level)
  reached = level
  local ok, message = coroutine.resume(coroutine.create(function() return nestResumed(level + 1) end))
  if not ok then error(message, 0) end
end
local nests = {wrap = nestWrapped, resume = nestResumed}
function Probe(how)
  local ok, message = pcall(nests[how], 1)
  return tostring(ok) .. ' ' .. reached .. ' ' .. message
end
)";
  for (const char* how : {"wrap", "resume"}) {
    SCOPED_TRACE(how);
    const std::string source = probe + "function Main() return function() answer = Probe('" + how + "') end end";
    const std::string stock = StockAnswer("probe.lua", source);
    ASSERT_TRUE(stock.ends_with(" C stack overflow")) << stock;
    RunNamed("probe.lua", source.c_str());
    ASSERT_EQ(Start("Main"), 0);
    EXPECT_EQ(GlobalString("answer"), stock) << "in the main script's coroutine";
    Run((std::string("answer = Probe('") + how + "')").c_str());
    EXPECT_EQ(GlobalString("answer"), stock) << "in the plain state";
    // None of the nest's coroutines is left listed for the interrupt once it has failed: arming the listed
    // hooks after they are collected reads freed memory, which the address sanitizer reports.
    lua_gc(script_->GetLuaState(), LUA_GCCOLLECT, 0);
    LuaArmInterruptHooks();
  }
}

// Handlers run on the waiting coroutine's stack (the game's ProcessGame every 16 ms) run to their end
// however many instructions they take, the coroutine resumes after them, and a request to end still
// interrupts a runaway handler there.
TEST_P(CoroutineTest, HandlersRunWhileTheCoroutineWaitsRunToTheirEnd) {
  ResetTermination();
  TManualClockScope clock(0);
  LuaRegisterFunction(script_->GetLuaState(), "Tick", +[] { AdvanceManualClock(1); });
  RunNamed("game.lua", R"(function Main()
  return function() coroutine.yield(); resumed = 1 end
end
function Busy() local n = 0; for i = 1, 20000 do n = n + 1 end; busy = busy + n end
function Runaway() while true do Tick() end end)");
  Run("busy = 0");
  ASSERT_EQ(Start("Main"), 0);
  for (int call = 1; call <= 5; ++call) {
    Run("Busy()");
    EXPECT_EQ(GlobalNumber("busy"), 20000.0 * call);
  }
  RequestTermination();
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "Runaway");
  EXPECT_NE(script_->RunFunction(0, 0), 0);
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0].rfind("Lua error: game.lua:5: interrupted", 0), 0u) << log_.Entries()[0];
  ResetTermination();
  script_->Animate();
  EXPECT_EQ(GlobalNumber("resumed"), 1);
  EXPECT_EQ(script_->GetChild(), nullptr);
}

TEST_P(CoroutineTest, ResumePassesValuesInAndYieldedValuesOut) {
  Run(R"(function Main() return function()
           local a, b = coroutine.yield("out")
           got = a .. b
         end end)");
  ASSERT_EQ(Start("Main"), 0);
  lua_State* L = script_->GetLuaState();
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, -1), "out");
  lua_pushstring(L, "x");
  lua_pushstring(L, "y");
  EXPECT_EQ(script_->Resume(2), 0);
  EXPECT_EQ(GlobalString("got"), "xy");
}

// The running coroutine is never replaced: a function returned to a call made
// from inside it stays a plain result.
TEST_P(CoroutineTest, StartingACoroutineFromInsideTheRunningOneIsRefused) {
  LuaRegisterRawFunction(script_->GetLuaState(), "CallMain2", [](lua_State* L) {
    TScript* script = TScript::FromLuaState(L);
    const int height = lua_gettop(L);
    LuaGetGlobalRaw(L, "Main2");
    const int status = script->RunFunction(0, 1);
    lua_pushboolean(L, status == 0 && lua_gettop(L) == height + 1 && lua_isfunction(L, -1));
    return 1;
  });
  Run(R"(
    function Main2() return function() inner = 1 end end
    function Main() return function()
      leftAsResult = CallMain2()
      coroutine.yield()
      outer = 1
    end end)");
  TLuaThread* const first = nullptr;
  ASSERT_EQ(Start("Main"), 0);
  ASSERT_NE(script_->GetChild(), first);
  TLuaThread* child = script_->GetChild();
  EXPECT_EQ(GlobalNumber("leftAsResult"), 0);  // booleans read as 0 by lua_tonumber
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "leftAsResult");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(script_->GetChild(), child);
  script_->Animate();
  EXPECT_EQ(GlobalNumber("outer"), 1);
  EXPECT_EQ(GlobalNumber("inner"), 0);
}

// Destroying a script whose coroutine is suspended deletes the coroutine
// first; nothing leaks and nothing of the coroutine runs on.
TEST_P(CoroutineTest, DestroyingAScriptWithASuspendedCoroutine) {
  Run(R"(function Main() return function()
           local keep = {}
           coroutine.yield()
           after = 1
         end end)");
  ASSERT_EQ(Start("Main"), 0);
  ASSERT_TRUE(script_->IsYielded());
  script_.reset();
}

TEST_P(CoroutineTest, DestroyingACoroutineScriptNeverClosesTheParentState) {
  for (int stack : {-1, 0}) {
    TLuaThread* thread = script_->NewThread(stack);
    EXPECT_TRUE(thread->IsThread());
    delete thread;
  }
  Run("alive = 1");
  EXPECT_EQ(GlobalNumber("alive"), 1);
}

// Calls into a suspended coroutine are packaged with GetClosure and offered to
// InjectFunction; the base declines, so the call runs at once on the
// coroutine's stack and starts no second coroutine.
TEST_P(CoroutineTest, CallIntoASuspendedCoroutineRunsThroughGetClosure) {
  Run(R"(
    function Main() return function() coroutine.yield(); resumed = 1 end end
    function Handler(a, b) handled = a + b; return function() end end)");
  ASSERT_EQ(Start("Main"), 0);
  TLuaThread* child = script_->GetChild();
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);
  LuaGetGlobalRaw(L, "Handler");
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  ASSERT_EQ(script_->RunFunction(2, 1), 0);
  EXPECT_EQ(GlobalNumber("handled"), 5);
  EXPECT_EQ(script_->GetChild(), child);
  EXPECT_TRUE(script_->IsYielded());
  EXPECT_EQ(lua_gettop(L), height + 1);  // the handler's result
  lua_settop(L, height);
  script_->Animate();
  EXPECT_EQ(GlobalNumber("resumed"), 1);
}

// Code run on a suspended coroutine's stack from outside (a handler called
// while it waits) sits above the coroutine's wait: resuming or deleting the
// coroutine then would unwind frames that are not its own. Both wait until
// that code has returned.
TEST_P(CoroutineTest, CoroutineWithCallsAboveItsWaitIsNeitherResumedNorDeleted) {
  LuaRegisterRawFunction(script_->GetLuaState(), "PumpUpdate", [](lua_State* L) {
    TScript* script = TScript::FromLuaState(L);
    const int status = script->Resume(0);
    script->Animate();
    lua_pushnumber(L, status);
    lua_pushboolean(L, script->GetChild() != nullptr && script->IsScheduled());
    return 2;
  });
  Run(R"(
    function Main() return function() coroutine.yield(); resumed = 1 end end
    function Handler() status, waiting = PumpUpdate() end)");
  ASSERT_EQ(Start("Main"), 0);
  lua_State* T = script_->GetLuaState();
  LuaGetGlobalRaw(T, "Handler");
  ASSERT_EQ(LuaCallWithAlert(T, 0, 0), 0);
  EXPECT_EQ(GlobalNumber("status"), LUA_ERRRUN);
  LuaGetGlobalRaw(T, "waiting");
  EXPECT_TRUE(lua_toboolean(T, -1));
  lua_pop(T, 1);
  EXPECT_EQ(GlobalNumber("resumed"), 0);
  script_->Animate();
  EXPECT_EQ(GlobalNumber("resumed"), 1);
  EXPECT_EQ(script_->GetChild(), nullptr);
}

// A script without a coroutine never hands its own stack to a resume: what
// lies there is not run.
TEST_P(CoroutineTest, ResumeWithoutACoroutineIsAnErrorAndLeavesTheStack) {
  Run("function Trap() trapped = 1 end");
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "Trap");
  const int height = lua_gettop(L);
  const int status = script_->Resume(0);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, LUA_YIELD);
  EXPECT_EQ(lua_gettop(L), height);
  EXPECT_EQ(GlobalNumber("trapped"), 0);
  lua_pop(L, 1);
}

class FiberCoroutineTest : public ScriptTest {
 protected:
  int Start(const char* name) {
    lua_State* L = script_->GetLuaState();
    LuaGetGlobalRaw(L, name);
    return script_->RunFunction(0, 1);
  }
};

// Waiting under dofile and under pcall: fibers let a coroutine yield across
// these native calls.
TEST_F(FiberCoroutineTest, YieldFromUnderDofileAndPcall) {
  const std::string dialog = "trace = trace .. '[file'\nlocal got = coroutine.yield()\n"
                             "trace = trace .. got .. ']'\nreturn 'R'\n";
  AddFile("dialogs/ask.lua", dialog);
  Run(R"(function Main() return function()
           trace = ""
           local result = dofile("dialogs/ask.lua")
           trace = trace .. result
           local ok, value = pcall(function() return coroutine.yield() end)
           trace = trace .. tostring(ok) .. value
         end end)");
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalString("trace"), "[file");
  lua_pushstring(script_->GetLuaState(), "A");
  ASSERT_EQ(script_->Resume(1), LUA_YIELD);
  EXPECT_EQ(GlobalString("trace"), "[fileA]R");
  lua_pushstring(script_->GetLuaState(), "B");
  ASSERT_EQ(script_->Resume(1), 0);
  EXPECT_EQ(GlobalString("trace"), "[fileA]RtrueB");
}

TEST_F(ScriptTest, YieldAcrossNativeCallsIsRefusedUnderNoJit) {
  SetSetting("nojit", "1");
  ResetNoJitSetting();
  script_ = std::make_unique<TScript>();
  const std::string dialog = "coroutine.yield()\nfileDone = 1\n";
  AddFile("dialogs/ask.lua", dialog);
  Run(R"(
    function Main() return function()
      ok, err = pcall(coroutine.yield)
      dofile("dialogs/ask.lua")
      after = 1
    end end)");
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "Main");
  ASSERT_EQ(script_->RunFunction(0, 1), 0);
  EXPECT_EQ(GlobalString("err"), "attempt to yield across metamethod/C-call boundary");
  // The yield under dofile fails too, which ends the coroutine.
  EXPECT_EQ(script_->GetChild(), nullptr);
  EXPECT_EQ(GlobalNumber("after"), 0);
  LuaGetGlobalRaw(L, "jit");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

// Native code waits with LuaYield; the values of the resume become its results.
TEST_F(FiberCoroutineTest, NativeFunctionWaitsWithLuaYield) {
  LuaRegisterRawFunction(script_->GetLuaState(), "WaitForMessage", [](lua_State* L) {
    const std::string pending = "kept across the wait";  // unwound properly either way
    lua_pushstring(L, "waiting");
    const int results = LuaYield(L, 1);
    lua_pushstring(L, pending.c_str());
    return results + 1;
  });
  Run(R"(function Main() return function()
           local a, b, c = WaitForMessage(123)
           got = tostring(a) .. "," .. tostring(b) .. "," .. tostring(c)
         end end)");
  ASSERT_EQ(Start("Main"), 0);
  lua_State* L = script_->GetLuaState();
  ASSERT_TRUE(script_->IsYielded());
  ASSERT_EQ(lua_gettop(L), 1);  // only the yielded value, as after Lua's own yield
  EXPECT_STREQ(lua_tostring(L, 1), "waiting");
  lua_pushstring(L, "msg");
  lua_pushnumber(L, 9);
  ASSERT_EQ(script_->Resume(2), 0);
  EXPECT_EQ(GlobalString("got"), "msg,9,kept across the wait");
}

// The window script's injection: a coroutine waiting in a native wait gets
// the injected function as the wait's second result, but only while it waits
// at the call depth it yielded with.
class TInjectingScript : public TScript {
 public:
  bool InjectFunction() override {
    lua_State* L = GetLuaState();
    if (IsYielded() && waitDepth == GetCallDepth()) {
      lua_pushnil(L);
      lua_insert(L, -2);
      Resume(2);
      return true;
    }
    ++queued;
    lua_pop(L, 1);
    return true;
  }
  int waitDepth = -1;
  int queued = 0;
};

TEST_F(FiberCoroutineTest, InjectedFunctionResumesACoroutineWaitingAtItsDepth) {
  auto* injecting = new TInjectingScript();
  script_.reset(injecting);
  lua_State* L = script_->GetLuaState();
  LuaRegisterRawFunction(L, "WaitForCommand", [](lua_State* L) {
    auto* self = static_cast<TInjectingScript*>(TScript::FromLuaState(L));
    self->waitDepth = self->GetCallDepth();
    return LuaYield(L, 0);
  });
  LuaRegisterRawFunction(L, "InjectNow", [](lua_State* L) {
    // Runs on top of the suspended coroutine's stack: deeper than its wait.
    TScript* self = TScript::FromLuaState(L);
    LuaGetGlobalRaw(L, "Command");
    self->RunFunction(0, 0);
    return 0;
  });
  Run(R"(
    function Command() commands = (commands or 0) + 1 end
    function Probe() InjectNow() end
    function Main() return function()
      while true do
        local message, command = WaitForCommand()
        if command then command() end
      end
    end end)");
  LuaGetGlobalRaw(L, "Main");
  ASSERT_EQ(script_->RunFunction(0, 1), 0);
  ASSERT_TRUE(script_->IsYielded());
  const int waitDepth = injecting->waitDepth;
  EXPECT_EQ(script_->GetCallDepth(), waitDepth);

  LuaGetGlobalRaw(script_->GetLuaState(), "Command");
  ASSERT_EQ(script_->RunFunction(0, 0), 0);
  EXPECT_EQ(GlobalNumber("commands"), 1);
  EXPECT_EQ(injecting->queued, 0);
  EXPECT_TRUE(script_->IsYielded());
  EXPECT_EQ(script_->GetCallDepth(), waitDepth);

  // Probe runs on the suspended coroutine's stack (through the queue path it
  // is run directly here), so the command it injects meets a deeper stack.
  lua_State* T = script_->GetLuaState();
  LuaGetGlobalRaw(T, "Probe");
  ASSERT_EQ(LuaCallWithAlert(T, 0, 0), 0);
  EXPECT_EQ(injecting->queued, 1);
  EXPECT_EQ(GlobalNumber("commands"), 1);
}

// Destroying a script cancels its suspended fiber through Lua's own error
// handling, even when the coroutine catches errors and tries to wait again.
TEST_F(FiberCoroutineTest, CancelledCoroutineUnwindsEvenThroughPcallLoops) {
  static int destroyed = 0;
  destroyed = 0;
  LuaRegisterRawFunction(script_->GetLuaState(), "Wait", [](lua_State* L) {
    struct TNoteDestruction {
      ~TNoteDestruction() { ++destroyed; }
    } note;
    return LuaYield(L, 0);
  });
  const std::string dialog = "while true do pcall(Wait) end\n";
  AddFile("dialogs/loop.lua", dialog);
  Run(R"(function Main() return function()
           while true do
             pcall(dofile, "dialogs/loop.lua")
             pcall(coroutine.yield)
             afterCancel = 1
           end
         end end)");
  ASSERT_EQ(Start("Main"), 0);
  ASSERT_TRUE(script_->IsYielded());
  script_.reset();
  EXPECT_EQ(destroyed, 1);
}

// Deep recursion through native calls on a fiber ends in Lua's own errors,
// well inside the fiber's stack.
TEST_F(FiberCoroutineTest, DeepNativeRecursionOnAFiberIsALuaError) {
  // An error handler runs at the depth the error was raised at, and Lua lets it nest native calls deeper
  // still before it gives up on it: the deepest nest of all.
  const std::string handlerNest = R"lua(function Main() return function()
           local function nest() string.gsub("x", "x", nest) end
           answer = tostring(select(2, xpcall(nest, function(e) nest(); return e end)))
         end end)lua";
  const std::string stock = StockAnswer("nest.lua", handlerNest);
  ASSERT_EQ(stock, "error in error handling");
  RunNamed("nest.lua", handlerNest.c_str());
  ASSERT_EQ(Start("Main"), 0);
  EXPECT_EQ(GlobalString("answer"), stock);
  Run(R"lua(function Main() return function()
           local function nest(n) return pcall(nest, n + 1) end
           recursionOk = nest(1)
           local parsed, message = loadstring(string.rep("(", 250) .. "1" .. string.rep(")", 250))
           parseFailed = parsed == nil
           local sorted = {}
           for i = 1, 300 do sorted[i] = 301 - i end
           table.sort(sorted, function(a, b) return a < b end)
           smallest = sorted[1]
           -- The deepest level of all: string.gsub holds a buffer of some kilobytes while it calls back.
           local function expand(n) return (string.gsub("x", "x", function() return expand(n + 1) end)) end
           expanded, expansionError = pcall(expand, 1)
         end end)lua");
  ASSERT_EQ(Start("Main"), 0);
  lua_State* L = script_->GetLuaState();
  LuaGetGlobalRaw(L, "recursionOk");
  EXPECT_TRUE(lua_isboolean(L, -1));
  LuaGetGlobalRaw(L, "parseFailed");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 2);
  EXPECT_EQ(GlobalNumber("smallest"), 1);
  EXPECT_EQ(GlobalString("expansionError"), "C stack overflow");
}

// RunElsewhere(source): runs `source` in a fresh state of its own, with the globals SOURCE (the same
// text), HOPS (one more than the caller's) and RunElsewhere, and returns that state's ANSWER - as the SDK's
// batch loader and effects run a state of their own for a script.
int RunElsewhere(lua_State* L) {
  LuaRequireRoomForAnotherState(L, "another state");
  const std::string source = luaL_checkstring(L, 1);
  LuaGetGlobalRaw(L, "HOPS");
  const lua_Number hops = lua_tonumber(L, -1) + 1;
  lua_State* other = luaL_newstate();
  luaL_openlibs(other);
  lua_pushstring(other, source.c_str());
  LuaSetGlobalRaw(other, "SOURCE");
  lua_pushnumber(other, hops);
  LuaSetGlobalRaw(other, "HOPS");
  lua_pushcfunction(other, &RunElsewhere);
  LuaSetGlobalRaw(other, "RunElsewhere");
  if (luaL_loadstring(other, source.c_str()) != 0 || lua_pcall(other, 0, 0, 0) != 0) {
    lua_pushfstring(L, "failed: %s", lua_tostring(other, -1));
  } else {
    LuaGetGlobalRaw(other, "ANSWER");
    lua_pushstring(L, lua_tostring(other, -1));
  }
  lua_close(other);
  return 1;
}

// A nest of native calls that goes on into another state counts there from that state's own level: the
// entry is refused with a Lua error where too little stack is left for the other state's whole nest, and
// allowed where there is room, on a coroutine's fiber and on the thread's own stack.
TEST_F(FiberCoroutineTest, EnteringAnotherStateFromADeepNestIsALuaError) {
  // At the deepest point of a nest (its error handler) the script enters another state that nests the
  // same way at its deepest point, and so on; the innermost answer comes back out.
  constexpr const char* kChain = R"lua(
    local function nest() string.gsub("x", "x", nest) end
    xpcall(nest, function(e)
      local ok, result = pcall(RunElsewhere, SOURCE)
      ANSWER = ok and result or HOPS .. " entered, then " .. result
      return e
    end))lua";
  const std::string refusal = " entered, then stack overflow (no room to run another state)";
  struct TCase {
    const char* name;
    bool onFiber;
    const char* source;
    std::string answer;  // a leading '*' stands for any count of states entered but the first's, 0
  };
  const TCase cases[] = {
      {"shallow entry from a coroutine", true, "ANSWER = RunElsewhere('ANSWER = HOPS')", "1"},
      {"entry from a coroutine's deepest nest", true, kChain, "0" + refusal},
      // A thread's own stack holds several nests: the chain goes on until one has too little left.
      {"entries from nests on the thread's own stack", false, kChain, "*" + refusal},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    script_ = std::make_unique<TScript>();
    lua_State* L = script_->GetLuaState();
    lua_pushcfunction(L, &RunElsewhere);
    LuaSetGlobalRaw(L, "RunElsewhere");
    lua_pushstring(L, test.source);
    LuaSetGlobalRaw(L, "SOURCE");
    lua_pushnumber(L, 0);
    LuaSetGlobalRaw(L, "HOPS");
    if (test.onFiber) {
      Run("function Main() return function() assert(loadstring(SOURCE))() end end");
      ASSERT_EQ(Start("Main"), 0);
    } else {
      Run(test.source);
    }
    const std::string answer = GlobalString("ANSWER");
    if (test.answer[0] == '*') {
      EXPECT_TRUE(answer.ends_with(test.answer.substr(1)) && !answer.starts_with("0 ")) << answer;
    } else {
      EXPECT_EQ(answer, test.answer);
    }
  }
}

}  // namespace
}  // namespace TS50
