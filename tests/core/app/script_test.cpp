/*
 * Exercises a Lua script host by running small chunks in the fixture's script_ and looking at what
 * they leave behind. Results come back as Lua globals read with GlobalString and GlobalNumber, as
 * entries in log_, or as values on the Lua stack. Several tests compare the stack height before
 * and after a call, because a value left over or popped once too often would shift what later code
 * reads. Tests of file loading first hand their text to AddFile under the path that the script
 * asks for afterwards. The last test builds its own TScript on a bare state instead of using the
 * fixture's.
 */
#include "core/app/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/app/script_code.h"
#include "core/base/asset_manager.h"
#include "tests/core/app/lua_test_fixture.h"

namespace TS50 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(ScriptTest, EveryStateHoldsTheLibrariesAndBuiltInGlobals) {
  lua_State* L = script_->GetLuaState();
  EXPECT_EQ(TScript::FromLuaState(L), script_.get());
  for (const char* name : {"_ALERT", "DebugOut", "toparams", "GetClosure", "DumpTable", "Dumptable",
                           "_Internal_DumpEntry", "_Internal_DumpTable", "coroutine", "package", "table",
                           "string", "dofile", "loadfile", "require"}) {
    // The lookup pushes one value even when the global is nil, so the pop below is needed on both
    // outcomes to keep the stack level.
    LuaGetGlobalRaw(L, name);
    EXPECT_FALSE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  // No compiler to switch off, and no userdata a script could give a finaliser of its own.
  for (const char* name : {"jit", "newproxy"}) {
    LuaGetGlobalRaw(L, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  // Nor a native library that would bring what the states leave out.
  Run("nativeLoading = tostring(package.loadlib) .. ' ' .. #package.loaders");
  // Stock Lua 5.1 has four package loaders, two of them for C libraries; the count of 2 shows that
  // the list has been shortened, and "nil" that package.loadlib is gone.
  EXPECT_EQ(GlobalString("nativeLoading"), "nil 2");
  Run("path = package.path");
  EXPECT_EQ(GlobalString("path"), "?.lua;scripts/?.lua;../?.lua;../../?.lua");
  EXPECT_FALSE(script_->IsScheduled());
}

TEST_F(ScriptTest, AlertLogsTheErrorValue) {
  // The number is turned into text as lua_tostring would do it, while a table has no such form, so
  // its entry ends right after the prefix.
  Run("_ALERT('plain') _ALERT(42) _ALERT({})");
  EXPECT_THAT(log_.Entries(), ElementsAre("Lua error: plain", "Lua error: 42", "Lua error: "));
}

// An error that no protected call catches ends the program, as Lua has it, with its line in the log too.
TEST_F(ScriptTest, AnUncaughtErrorIsLoggedBeforeTheProgramEnds) {
  // The statement runs in a child process, which dies with the panic. The log check below runs in
  // the parent, so it holds only as long as a logged line reaches the parent from outside the
  // child's memory. The empty pattern accepts whatever the child writes to standard error.
  EXPECT_EXIT(
      {
        lua_State* L = script_->GetLuaState();
        lua_pushliteral(L, "no pcall around this");
        lua_error(L);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(log_.Mentions("PANIC: unprotected error in call to Lua API (no pcall around this)")) << log_.Contents();
}

// DebugOut is the scripts' own way into the debug log, and through it onto standard error.
TEST_F(ScriptTest, DebugOutWritesItsTextToTheLogAndStandardError) {
  ::testing::internal::CaptureStderr();
  // The dump arrives as a single log entry with line breaks inside it, not as one entry per line,
  // which is why three calls give three entries.
  Run("DebugOut('reached the door') DebugOut(42) Dumptable({ key = 'brass' })");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log_.Entries(), ElementsAre("reached the door", "42", "Dump Table: \n  key -> brass\n"));
  EXPECT_THAT(errors, HasSubstr("reached the door\n"));
  EXPECT_THAT(errors, HasSubstr("key -> brass"));
}

// print is Lua's own line on standard output (its arguments through the global tostring, tab-separated),
// written by the writer that never waits on it.
TEST_F(ScriptTest, PrintWritesOneLineOfItsArgumentsToStandardOutput) {
  ::testing::internal::CaptureStdout();
  // The bare print() gives an empty line, hence the two line breaks in a row in the expected text,
  // and the last call shows that a __tostring metamethod is honoured.
  Run("print('door', 42, nil, true) print() local t = setmetatable({}, { __tostring = function() return 'key' end }) "
      "print(t)");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "door\t42\tnil\ttrue\n\nkey\n");
  lua_State* L = script_->GetLuaState();
  // The replacement tostring returns a table, which print must refuse. It stays in force for the
  // rest of this state's life, so checks that need the real one have to come before this point.
  ASSERT_EQ(luaL_loadstring(L, "tostring = function() return {} end print(1)"), 0);
  EXPECT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_THAT(lua_tostring(L, -1), HasSubstr("'tostring' must return a string to 'print'"));
  lua_pop(L, 1);
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(ScriptTest, ToParamsAndGetClosure) {
  // The count of 3 shows that the nil in the middle is passed on as an argument instead of ending
  // the list. Two closures over the same f must keep their own arguments: second() runs first,
  // logs "cd" and returns "c", then first() logs "ab" and returns "a", which gives "ca" and
  // "cd,ab".
  Run(R"(
    count = select('#', toparams({1, nil, 3}))
    a, b, c = toparams({1, nil, 3})
    local log = {}
    local function f(x, y) log[#log + 1] = x .. y; return x end
    local first, second = GetClosure(f, "a", "b"), GetClosure(f, "c", "d")
    result = second() .. first()
    calls = table.concat(log, ","))");
  EXPECT_EQ(GlobalNumber("count"), 3);
  EXPECT_EQ(GlobalNumber("a"), 1);
  EXPECT_EQ(GlobalNumber("c"), 3);
  EXPECT_EQ(GlobalString("result"), "ca");
  EXPECT_EQ(GlobalString("calls"), "cd,ab");
}

TEST_F(ScriptTest, DumpTableFormatsNestedEntries) {
  // The second argument is the starting indent in spaces. From 2, the entry of the inner table
  // lands at 4. From 12, even an empty table gives only dots, so the indent also acts as the limit
  // on nesting.
  Run(R"(
    text = _Internal_DumpTable({x = {y = 1}}, 2)
    deep = _Internal_DumpTable({}, 12)
    Dumptable({1}))");
  EXPECT_EQ(GlobalString("text"), "  x -> {\n    y -> 1\n  }\n");
  EXPECT_EQ(GlobalString("deep"), std::string(12, ' ') + "...\n");
}

// A compile error is logged once by DoLuaString; a run-time error only by
// _ALERT. The script's LuaErrorMessage gets the message, and may fail itself
// without harm.
TEST_F(ScriptTest, DoLuaStringReportsErrors) {
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);
  script_->DoLuaString("x = = 1");
  script_->DoLuaString("error('boom')");
  const std::vector<std::string> entries = log_.Entries();
  // Exactly two entries means that neither error is reported twice: the compile error does not
  // pass through _ALERT as well, and the run-time error gets no "DoLuaString" line.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0],
            "DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected symbol near '='\n\twhen parsing x = = 1");
  EXPECT_EQ(entries[1],
            "Lua error: [string \"error('boom')\"]:1: boom\nstack traceback:\n\t[C]: in function 'error'\n"
            "\t[string \"error('boom')\"]:1: in main chunk");
  EXPECT_EQ(lua_gettop(L), height);

  // The handler stores its argument before it raises an error. The global therefore proves that it
  // was called with the compile message, and the last log entry proves that its own failure was
  // caught and logged.
  Run("function LuaErrorMessage(text) reported = text; error('handler fails too') end");
  script_->DoLuaString("x = = 2");
  EXPECT_THAT(GlobalString("reported"), HasSubstr("\n\twhen parsing"));
  EXPECT_THAT(log_.Entries().back(), HasSubstr("handler fails too"));
  EXPECT_EQ(lua_gettop(L), height);
}

TEST_F(ScriptTest, AnOverriddenAlertThatFailsNeverAbortsTheProcess) {
  const std::string broken = "x = = 1";
  AddFile("broken.lua", broken);
  // With a number in place of the function, reporting through the global can't work, yet the
  // syntax error must still reach the log in its usual form and RunScript must return false.
  Run("_ALERT = 5");
  EXPECT_FALSE(script_->RunScript("broken.lua"));
  EXPECT_THAT(log_.Entries().back(), HasSubstr("Lua error: broken.lua:1:"));
}

TEST_F(ScriptTest, DoLuaStringResultsAndCoroutineStart) {
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);
  // A length of -1 takes the whole string. The last argument asks for two results, which stay on
  // the stack until the caller removes them.
  script_->DoLuaString("return 1, 2", -1, 2);
  EXPECT_EQ(lua_gettop(L), height + 2);
  lua_settop(L, height);
  // Nine bytes cover just "value = 7", so the second assignment is never compiled and GlobalNumber
  // gives 0 for the unset global.
  script_->DoLuaString("value = 7; ignored = 8", 9);  // only the first 9 bytes
  EXPECT_EQ(GlobalNumber("value"), 7);
  EXPECT_EQ(GlobalNumber("ignored"), 0);
  // A chunk that returns a function has that function started as a coroutine. It stops at the
  // yield, which IsYielded reports, and the later Animate resumes it so that it reaches the
  // assignment. The stack height shows that the function is not left behind.
  script_->DoLuaString("return function() coroutine.yield(); finished = 1 end");
  EXPECT_TRUE(script_->IsYielded());
  EXPECT_EQ(lua_gettop(L), height);
  script_->Animate();
  EXPECT_EQ(GlobalNumber("finished"), 1);
}

TEST_F(ScriptTest, RunFunctionLogsFailuresWithManyResults) {
  lua_State* L = script_->GetLuaState();
  // Loading only pushes the compiled chunk; RunFunction then calls it with no arguments and asks
  // for two results. In the second log entry the first 2 is that result count and the other is the
  // value of LUA_ERRRUN.
  luaL_loadstring(L, "error('x')");
  EXPECT_EQ(script_->RunFunction(0, 2), LUA_ERRRUN);
  EXPECT_THAT(log_.Entries(), ElementsAre("Lua error: [string \"error('x')\"]:1: x\nstack traceback:\n"
                                            "\t[C]: in function 'error'\n\t[string \"error('x')\"]:1: in main chunk",
                                            "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 2)"));
  lua_pop(L, 1);
}

TEST_F(ScriptTest, RunScriptThroughTheFileLayer) {
  // The first line is not valid Lua and has to be skipped by the loader. The other two texts place
  // their errors on known lines, 2 and 3, so that the line numbers in the messages can be checked.
  const std::string good = "#!shebang line\nran = (ran or 0) + 1\nreturn 'ignored'\n";
  const std::string failing = "local x = 1\nerror('boom')\n";
  const std::string syntax = "\n\nx = = 1\n";
  AddFile("scripts/good.lua", good);
  AddFile("scripts/failing.lua", failing);
  AddFile("scripts/syntax.lua", syntax);
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);

  // A path that can't be found, or an empty one, is reported by the return value alone; nothing is
  // logged for it.
  EXPECT_FALSE(script_->RunScript("scripts/missing.lua"));
  EXPECT_FALSE(script_->RunScript(""));
  EXPECT_TRUE(log_.Entries().empty());

  EXPECT_TRUE(script_->RunScript("scripts/good.lua"));
  EXPECT_EQ(GlobalNumber("ran"), 1);
  EXPECT_FALSE(script_->RunScript("scripts/syntax.lua"));
  EXPECT_FALSE(script_->RunScript("scripts/failing.lua"));
  // Cached chunks keep their debug information: errors name file and line.
  EXPECT_THAT(log_.Entries(),
              ElementsAre("Lua error: scripts/syntax.lua:3: unexpected symbol near '='",
                          "Lua error: scripts/failing.lua:2: boom\nstack traceback:\n\t[C]: in function 'error'\n"
                          "\tscripts/failing.lua:2: in main chunk",
                          "Failed to run script scripts/failing.lua: a run-time error"));
  EXPECT_EQ(lua_gettop(L), height);
}

TEST_F(ScriptTest, CompiledChunksAreCachedWhileHeld) {
  TAssetManager manager;
  const std::string text = "counter = (counter or 0) + 1\n";
  AddFile("scripts/count.lua", text);
  TString error;
  // The chunk is loaded with "?fresh" on its path and found again below without it, both by
  // LoadScriptCode and by the manager, so the suffix is not part of the key.
  const std::shared_ptr<TScriptCode> code = LoadScriptCode("scripts/count.lua?fresh", "", &error);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_STREQ(code->GetClassName(), "TScriptCode");
  // A dump holds NUL bytes; all of them are kept.
  EXPECT_NE(code->GetCode().find('\0'), std::string::npos);
  EXPECT_EQ(code->GetSize(), static_cast<int>(code->GetCode().size()));
  EXPECT_EQ(LoadScriptCode("scripts/count.lua", "", nullptr), code);
  EXPECT_EQ(AssetCast<TScriptCode>(manager.FindAsset("scripts/count.lua")), code);
  // Running the script twice must run its code twice, whether or not the chunk is already
  // compiled: the counter goes from unset to 1 and then to 2.
  EXPECT_TRUE(script_->RunScript("scripts/count.lua"));
  EXPECT_TRUE(script_->RunScript("scripts/count.lua"));
  EXPECT_EQ(GlobalNumber("counter"), 2);

  EXPECT_EQ(LoadScriptCode("scripts/none.lua", "", &error), nullptr);
  EXPECT_THAT(error.CStr(), HasSubstr("scripts/none.lua"));

  RegisterScriptCodeKind();
  EXPECT_TRUE(AssetCast<TScriptCode>(manager.LoadAsset("scripts/count.lua", false, true)));
  // The kind is registered with the class and not with this manager, so it has to be taken out
  // again or it would outlast the test.
  TAssetManager::UnregisterKind("lua");
}

TEST_F(ScriptTest, ModulesAndFilesLoadThroughTheFileLayer) {
  const std::string module = "return { answer = 42 }\n";
  // These bytes start with the signature of compiled Lua code. The zero byte is added as a
  // character because a string built from a literal would stop at it.
  const std::string precompiled = std::string("\033Lua") + '\0' + "junk";
  AddFile("scripts/deep/answers.lua", module);
  AddFile("scripts/compiled.lua", precompiled);
  // The dot in the module name becomes a directory separator, so "deep.answers" is found through
  // the "scripts/?.lua" entry of the path. loadfile returns nil and a message on failure, whereas
  // dofile and require raise an error and therefore need pcall here.
  Run(R"(
    answer = require("deep.answers").answer
    local f = loadfile("scripts/deep/answers.lua")
    again = f().answer
    local missing, message = loadfile("scripts/none.lua")
    missingMessage = message
    local ok, refused = pcall(dofile, "scripts/compiled.lua")
    refusedMessage = refused
    local found, notFound = pcall(require, "nowhere"))");
  EXPECT_EQ(GlobalNumber("answer"), 42);
  EXPECT_EQ(GlobalNumber("again"), 42);
  EXPECT_EQ(GlobalString("missingMessage"), "cannot read scripts/none.lua");
  EXPECT_EQ(GlobalString("refusedMessage"), "scripts/compiled.lua: precompiled chunks are not accepted");
}

// The path is stored as it is: no character of it is run as Lua code.
TEST_F(ScriptTest, PackagePathIsSetVerbatim) {
  // The quote in the path would close a Lua string literal and let the assignment run if the path
  // were pasted into a chunk, and injected would then be 1.
  const TString path = "x/?.lua' ; injected = 1 ; x='";
  script_->SetPackagePath(path);
  Run("path = package.path");
  EXPECT_EQ(GlobalString("path"), path.CStr());
  EXPECT_EQ(GlobalNumber("injected"), 0);
  EXPECT_EQ(script_->GetPackagePath(), path);
}

TEST_F(ScriptTest, PopAccessors) {
  lua_State* L = script_->GetLuaState();
  lua_pushnumber(L, 12.5);
  lua_pushstring(L, "text");
  EXPECT_EQ(script_->PopString(), "text");
  EXPECT_EQ(script_->PopNumber(), 12.5);
  // Nothing below the stack is popped.
  EXPECT_EQ(script_->PopString(), "");
  EXPECT_EQ(script_->PopNumber(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, PopBoolByType) {
  struct TCase {
    const char* push;  // Lua expression, or null for an empty stack
    bool expected;
    // Number of values left on the stack after the call; it is 1 only for the table, which is
    // refused without being popped.
    int remaining;
    const char* logged;
  };
  // Numbers count as true unless they equal zero, so 0/0, which is not a number and equals
  // nothing, is true. A string is false whatever it says, but is popped. The types in the messages
  // are Lua's own codes: 5 is a table, and -1 means that there is no value.
  const TCase cases[] = {
      {"nil", false, 0, nullptr},
      {"true", true, 0, nullptr},
      {"false", false, 0, nullptr},
      {"0", false, 0, nullptr},
      {"-3", true, 0, nullptr},
      {"0/0", true, 0, nullptr},
      {"'yes'", false, 0, "PopBool used on lua string yes"},
      {"{}", false, 1, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"},
      {nullptr, false, 0, "PopBool used on a type that isn't a number, a boolean, or nil. (type: -1)"},
  };
  lua_State* L = script_->GetLuaState();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.push ? c.push : "empty");
    lua_settop(L, 0);
    if (c.push != nullptr) {
      luaL_dostring(L, (std::string("return ") + c.push).c_str());
    }
    // The log keeps growing over the cases, so each one is judged by how many entries it adds.
    const size_t before = log_.Entries().size();
    EXPECT_EQ(script_->PopBool(), c.expected);
    EXPECT_EQ(lua_gettop(L), c.remaining);
    const std::vector<std::string> entries = log_.Entries();
    if (c.logged != nullptr) {
      ASSERT_EQ(entries.size(), before + 1);
      EXPECT_EQ(entries.back(), c.logged);
    } else {
      EXPECT_EQ(entries.size(), before);
    }
  }
  lua_settop(L, 0);
}

TEST_F(ScriptTest, PopColorChecksTypeAndDepth) {
  lua_State* L = script_->GetLuaState();
  // The table ends up on top of the 7. Its 'x' is no number and its fourth component is absent,
  // and both read as 0. The second call then meets the 7, whose type code is 3.
  luaL_dostring(L, "return 7, {1, 0.5, 'x'}");
  EXPECT_EQ(script_->PopColor(), TColor(1.0f, 0.5f, 0.0f, 0.0f));
  ASSERT_EQ(lua_gettop(L), 1);
  // A number on top is popped and read as no colour; an empty stack is left alone.
  EXPECT_EQ(script_->PopColor(), TColor());
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(script_->PopColor(), TColor());
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_THAT(log_.Entries(), ElementsAre("PopColor used on a type that isn't a table. (type: 3)",
                                            "PopColor used on an empty stack"));
}

TEST_F(ScriptTest, GlobalAccessors) {
  script_->SetGlobalString("greeting", "hello");
  EXPECT_EQ(GlobalString("greeting"), "hello");
  Run("settings = { volume = 3 }");
  lua_State* L = script_->GetLuaState();
  const int height = lua_gettop(L);
  // The returned object belongs to the caller, who has to delete it. A global that holds something
  // other than a table, such as the string above, gives null.
  TLuaTable* table = script_->GetGlobalTable("settings");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetNumber("volume", 0), 3);
  delete table;
  EXPECT_EQ(script_->GetGlobalTable("greeting"), nullptr);
  EXPECT_EQ(lua_gettop(L), height);
}

TEST_F(ScriptTest, AScriptOnAGivenStateUsesAndClosesIt) {
  lua_State* state = luaL_newstate();
  {
    // The script takes over the state and closes it when the block ends, so the test must not call
    // lua_close itself or use the pointer afterwards.
    TScript borrowed(state);
    EXPECT_EQ(borrowed.GetOwnLuaState(), state);
    EXPECT_EQ(TScript::FromLuaState(state), nullptr);  // "_SCRIPT" only for its own states
    LuaGetGlobalRaw(state, "GetClosure");
    EXPECT_TRUE(lua_isfunction(state, -1));
    lua_pop(state, 1);
  }
  // Closed with the script: LeakSanitizer would report the state otherwise.
}

}  // namespace
}  // namespace TS50
