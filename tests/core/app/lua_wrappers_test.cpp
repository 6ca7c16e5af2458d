/*
 * Checks the Lua value wrappers against a live script state, mostly by building a wrapper from a
 * Lua expression and comparing what its calls return, log and leave on the Lua stack. Reads and
 * writes are covered first, then iteration, copying, function calls with and without a script, and
 * finally lifetime. Stack height is checked repeatedly, because a wrapper that left a value behind
 * would shift the indices used by later code. Tests that receive a wrapper as a raw pointer own
 * it, except where it is handed over with DeleteLater.
 */
#include "core/app/lua_wrappers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/app/lua_binding.h"
#include "tests/core/app/lua_test_fixture.h"

namespace TS50 {
namespace {

using ::testing::HasSubstr;

class WrapperTest : public ScriptTest {
 protected:
  // A wrapper of the value of a Lua expression.
  template <class W>
  std::unique_ptr<W> Wrap(const char* expression) {
    // The expression is run as a return statement, so its value ends up on top of the stack, where
    // the wrapper's constructor picks it up. A failed expression is reported but does not stop the
    // test, and the wrapper would then hold Lua's error message instead.
    lua_State* L = script_->GetLuaState();
    EXPECT_EQ(luaL_dostring(L, (std::string("return ") + expression).c_str()), 0);
    return std::make_unique<W>(L);
  }
};

TEST_F(WrapperTest, GettersReadFieldsWithDefaults) {
  const auto table = Wrap<TLuaTable>(R"({ text = "12", flag = true, three = 3, sub = {}, list = {"a", 2},
                                          f = function() end, color = {1, 0.5} })");
  // Lua's own conversion applies, so the string "12" reads as 12, while the boolean has no numeric
  // form and gives the default 5.
  EXPECT_EQ(table->GetNumber("text", 5), 12);
  EXPECT_EQ(table->GetNumber("flag", 5), 5);
  EXPECT_EQ(table->GetNumber("missing", 5), 5);
  EXPECT_EQ(table->GetString("three", "d"), "3");
  // A key that is present but holds a table reads as an empty string; only the missing key below
  // gives "d".
  EXPECT_EQ(table->GetString("sub", "d"), "");
  EXPECT_EQ(table->GetString("missing", "d"), "d");
  // GetTable returns a new wrapper that the caller must delete, hence the unique_ptr. A value of
  // another type gives null, as the function under "f" shows.
  std::unique_ptr<TLuaTable> list(table->GetTable("list"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetStringAt(1, ""), "a");
  EXPECT_EQ(list->GetNumberAt(2, 0), 2);
  EXPECT_EQ(list->GetNumberAt(3, -1), -1);
  EXPECT_EQ(table->GetTable("f"), nullptr);
  EXPECT_EQ(table->GetFunction("sub"), nullptr);
  std::unique_ptr<TLuaFunction> function(table->GetFunction("f"));
  ASSERT_TRUE(function);
  EXPECT_TRUE(function->IsFunction());
  const TColor fallback(0.1f, 0.2f, 0.3f, 0.4f);
  // Components are filled in one by one: 1 and 0.5 come from the table, and the absent third and
  // fourth keep the fallback's 0.3 and 0.4.
  EXPECT_EQ(table->GetColor("color", fallback), TColor(1.0f, 0.5f, 0.3f, 0.4f));
  EXPECT_EQ(table->GetColor("missing", fallback), fallback);
  // A value that is not a table gives the default, and so do entries of another type.
  EXPECT_EQ(table->GetColor("three", fallback), fallback);
  EXPECT_EQ(list->GetColorAt(1, fallback), fallback);
  // The first entry "a" is no number, so 0.1 stays, while the second is taken as 2.0 without being
  // clamped to 1.
  EXPECT_EQ(table->GetColor("list", fallback), TColor(0.1f, 2.0f, 0.3f, 0.4f));
  // Wrappers keep no value on the stack between calls, so after all these reads it is as empty as
  // before the first Wrap.
  EXPECT_EQ(lua_gettop(script_->GetLuaState()), 0);
}

// A number key of another type reads as its default, logged once for each table and key.
TEST_F(WrapperTest, NumbersOfAnotherTypeReadAsTheirDefaultLoggedOncePerTableAndKey) {
  const auto table = Wrap<TLuaTable>("{ size = 'big', [2] = false, ok = ' 7 ' }");
  table->SetName("sizes");
  for (int read = 0; read < 3; ++read) {
    EXPECT_EQ(table->GetNumber("size", 1.5), 1.5);
    EXPECT_EQ(table->GetNumberAt(2, -1), -1);
  }
  // Lua accepts spaces around a numeral, so ' 7 ' converts to 7 and adds no line to the log.
  EXPECT_EQ(table->GetNumber("ok", 0), 7);
  // The same key in a second table must be logged again, which shows that the key alone does not
  // decide what counts as a repeat.
  const auto other = Wrap<TLuaTable>("{ size = {} }");
  other->SetName("other sizes");
  EXPECT_EQ(other->GetNumber("size", 2), 2);
  std::map<std::string, int> lines;
  for (const std::string& text : log_.Texts()) {
    if (text.find("not a number") != std::string::npos) ++lines[text];
  }
  EXPECT_EQ(lines, (std::map<std::string, int>{
                       {"sizes: key size is a string, not a number; its default 1.5 is used", 1},
                       {"sizes: key [2] is a boolean, not a number; its default -1 is used", 1},
                       {"other sizes: key size is a table, not a number; its default 2 is used", 1}}));
}

TEST_F(WrapperTest, ReadsAndWritesGoThroughMetamethods) {
  // rawset stores the changed value without triggering __newindex again. Once stored, "key" is
  // found directly and __index is not asked, so it reads "value?" and not "value?!".
  const auto object = Wrap<TLuaTable>(R"(setmetatable({}, {
      __index = function(t, k) return k .. "!" end,
      __newindex = function(t, k, v) rawset(t, k, v .. "?") end }))");
  EXPECT_EQ(object->GetString("name", ""), "name!");
  object->SetString("key", "value");
  object->SetNumber("n", 2);
  EXPECT_EQ(object->GetString("key", ""), "value?");
  EXPECT_EQ(object->GetString("n", ""), "2?");
}

// A metamethod that fails, or a wrapped value that cannot be indexed at all,
// is logged and gives the default instead of taking the process down.
TEST_F(WrapperTest, FailingReadsAreLoggedAndGiveTheDefault) {
  const auto failing = Wrap<TLuaTable>("setmetatable({}, { __index = function() error('no such field') end })");
  EXPECT_EQ(failing->GetNumber("x", 5), 5);
  const auto number = Wrap<TLuaTable>("42");
  EXPECT_EQ(number->GetString("x", "d"), "d");
  number->SetString("x", "y");
  TLuaObjectWrapper* key = nullptr;
  EXPECT_EQ(number->Next(&key), nullptr);
  const std::vector<std::string> entries = log_.Entries();
  // One entry for each failing operation: the read from the table, then the read, the write and
  // the Next on the number 42.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_THAT(entries[0], HasSubstr("no such field"));
  EXPECT_THAT(entries[1], HasSubstr("attempt to index"));
  EXPECT_EQ(lua_gettop(script_->GetLuaState()), 0);
}

TEST_F(WrapperTest, NextVisitsEveryPair) {
  const auto table = Wrap<TLuaTable>("{ a = 1, b = 2, 30 }");
  lua_State* L = script_->GetLuaState();
  std::map<std::string, double> seen;
  TLuaObjectWrapper* key = nullptr;
  // A null key starts the walk, and Next sets it to null again after the last pair. Each returned
  // value belongs to the caller, so the loop deletes it.
  while (TLuaObjectWrapper* value = table->Next(&key)) {
    key->Push(L);
    value->Push(L);
    // lua_tostring turns a number into a string in place, here on the pushed copy of the key, so
    // the array entry 30 is recorded under "1".
    seen[lua_tostring(L, -2)] = lua_tonumber(L, -1);
    lua_pop(L, 2);
    delete value;
  }
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(seen, (std::map<std::string, double>{{"1", 30}, {"a", 1}, {"b", 2}}));
}

TEST_F(WrapperTest, CopiesHoldTheTableIndependently) {
  auto original = Wrap<TLuaTable>("{ n = 1 }");
  TLuaTable copy(*original);
  original.reset();
  // With the first wrapper gone, only the copy's own reference can keep the table alive through a
  // full collection.
  Run("collectgarbage('collect')");
  EXPECT_EQ(copy.GetNumber("n", 0), 1);
  copy.SetNumber("n", 2);
  lua_State* L = script_->GetLuaState();
  copy.Push(L);
  lua_getfield(L, -1, "n");
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_pop(L, 2);
}

TEST_F(WrapperTest, CallRunsThroughTheScriptAndStartsCoroutines) {
  const auto function = Wrap<TLuaFunction>("function() calls = (calls or 0) + 1; return 5 end");
  lua_State* L = script_->GetLuaState();
  // The argument is the number of results wanted: with 0 the returned 5 is dropped, with 1 it
  // stays on the stack for the caller to pop. The return value is a status, 0 for success.
  EXPECT_EQ(function->Call(0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(function->Call(1), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_pop(L, 1);
  EXPECT_EQ(GlobalNumber("calls"), 2);

  // A function returned from the call is started as a coroutine instead of being left on the
  // stack. It stops at the yield, and Animate resumes it so that it can set done.
  const auto starter = Wrap<TLuaFunction>("function() return function() coroutine.yield(); done = 1 end end");
  EXPECT_EQ(starter->Call(1), 0);
  EXPECT_TRUE(script_->IsYielded());
  EXPECT_EQ(lua_gettop(L), 0);
  script_->Animate();
  EXPECT_EQ(GlobalNumber("done"), 1);

  const auto failing = Wrap<TLuaFunction>("function() error('bad') end");
  EXPECT_NE(failing->Call(0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  // Calling a value that is not a function counts as success and does nothing, unlike the error
  // raised above, which gives a nonzero status.
  const auto notAFunction = Wrap<TLuaFunction>("3");
  EXPECT_EQ(notAFunction->Call(0), 0);
}

// Without "_SCRIPT" the call runs protected on the main thread and leaves
// nothing behind per call.
TEST_F(WrapperTest, CallWithoutAScriptKeepsTheStackBalanced) {
  lua_State* bare = luaL_newstate();
  {
    TScript borrowed(bare);
    ASSERT_EQ(luaL_dostring(bare, "return function() calls = (calls or 0) + 1; return 1 end"), 0);
    TLuaFunction function(bare);
    // Measured after the script and the wrapper exist, so only the calls can change it. One value
    // left per call would show as three extra slots.
    const int height = lua_gettop(bare);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(function.Call(0), 0);
    EXPECT_EQ(lua_gettop(bare), height);
    LuaGetGlobalRaw(bare, "calls");
    EXPECT_EQ(lua_tonumber(bare, -1), 3);
    lua_pop(bare, 1);
  }
}

// A wrapper made inside a coroutine works on the main thread, so it stays
// usable after the coroutine has ended and its thread has been collected.
TEST_F(WrapperTest, WrapperMadeInsideACoroutineOutlivesIt) {
  // Static because the lambda is converted to a plain function pointer and so cannot capture a
  // local variable.
  static TLuaTable* kept = nullptr;
  LuaRegisterFunction(script_->GetLuaState(), "Keep", +[](TLuaTable* table) { kept = new TLuaTable(*table); });
  // The yield comes first, so Keep runs inside the coroutine when Animate resumes it, not during
  // the initial RunFunction.
  Run("function Main() return function() coroutine.yield(); Keep({ n = 8 }) end end");
  lua_State* main = script_->GetOwnLuaState();
  LuaGetGlobalRaw(main, "Main");
  ASSERT_EQ(script_->RunFunction(0, 1), 0);
  script_->Animate();
  // The coroutine must have ended before the collection, otherwise its thread would still be in
  // use and the test would prove nothing.
  ASSERT_EQ(script_->GetChild(), nullptr);
  Run("collectgarbage('collect')");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetState(), main);
  EXPECT_EQ(kept->GetNumber("n", 0), 8);
  kept->Push(main);
  EXPECT_TRUE(lua_istable(main, -1));
  lua_pop(main, 1);
  delete kept;
  kept = nullptr;
}

// A table wrapper that notes its deletion.
class TWatchedTable : public TLuaTable {
 public:
  // The flag is written from the destructor, so it must outlive the wrapper.
  TWatchedTable(lua_State* L, bool* deleted) : TLuaTable(L), deleted_(deleted) {}
  ~TWatchedTable() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST_F(WrapperTest, DeleteLaterHandsTheWrapperToTheScript) {
  lua_State* L = script_->GetLuaState();
  bool deleted = false;
  ASSERT_EQ(luaL_dostring(L, "return {}"), 0);
  // No delete follows, because DeleteLater returning true means the script has taken over
  // ownership.
  TLuaTable* table = new TWatchedTable(L, &deleted);
  EXPECT_TRUE(table->DeleteLater());
  EXPECT_FALSE(deleted);  // still there until the deferred pass
  script_->FlushDeferredDeletes();
  EXPECT_TRUE(deleted);

  bool pendingDeleted = false;
  ASSERT_EQ(luaL_dostring(L, "return {}"), 0);
  TLuaTable* pending = new TWatchedTable(L, &pendingDeleted);
  EXPECT_TRUE(pending->DeleteLater());
  // No flush happens here, so the script's own destruction has to delete the pending wrapper. L
  // must not be used after this line.
  script_.reset();
  EXPECT_TRUE(pendingDeleted);  // deleted with the script
}

}  // namespace
}  // namespace TS50
