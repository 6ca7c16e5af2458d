// Description lookups with the default style's inheritance.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/lua_wrappers.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

// Checks how TWindowStyle finds a key: first in the table it wraps, then in the Lua global
// gCurrentDefaultStyle and on through that table's "parent" links, with the caller's default as
// the last resort. The tests build the own table with Lua(), wrap it in a style and read it
// through the typed getters. The constructor here sets a two-level default style, which some tests
// replace with RunLua before they look anything up. The last test works without this fixture.
class WindowStyleTest : public WindowTest {
 protected:
  WindowStyleTest() { RunLua("gCurrentDefaultStyle = { flag = true, size = 3, parent = { font = 'inherited' } }"); }
};

TEST_F(WindowStyleTest, KeysComeFromTheOwnTableThenTheDefaultStyleChain) {
  // In a Lua constructor "font = nil" stores no key, so the lookup of "font" passes on to the
  // default style and finds it one "parent" further.
  auto own = Lua("{ flag = false, parent = { colour = 'own parent' }, font = nil, real = 2.9, negative = -2.9,"
                 "  text = '7.5', color = { 1, 0.5, 0.25 } }");
  TWindowStyle style(own.get());
  lua_State* L = script_.GetLuaState();
  const int top = lua_gettop(L);
  // False is found before the default style's true.
  EXPECT_FALSE(style.GetBool("flag", true));
  EXPECT_EQ(style.GetString("font", "default"), "inherited");
  EXPECT_EQ(style.GetInt("size", 0), 3);
  // The own table's "parent" takes no part.
  EXPECT_EQ(style.GetString("colour", "none"), "none");
  // Fractions are cut toward zero: -2.9 gives -2, where rounding down would give -3. Numeric text
  // is converted first, so '7.5' gives 7.
  EXPECT_EQ(style.GetInt("real", 0), 2);
  EXPECT_EQ(style.GetInt("negative", 0), -2);
  EXPECT_EQ(style.GetInt("text", 0), 7);
  EXPECT_DOUBLE_EQ(style.GetNumber("text", 0), 7.5);
  EXPECT_EQ(style.GetInt("missing", -4), -4);
  EXPECT_EQ(style.GetColor("color", TColor()), TColor(1.0f, 0.5f, 0.25f, 0.0f));
  // Wrong types give the conversions' neutral values, reported with the key (once per key).
  EXPECT_DOUBLE_EQ(style.GetNumber("color", 9), 0);
  // The caller's default stands in for a missing key only; a key present with the wrong type gives
  // the neutral value instead.
  EXPECT_EQ(style.GetColor("real", TColor(1, 1, 1, 1)), TColor());
  EXPECT_FALSE(style.GetBool("color", true));
  EXPECT_FALSE(style.GetBool("text", true));
  EXPECT_EQ(style.GetString("color", "default"), "");
  const char* const reports[] = {
      "Description error: window (no name), key 'color': a table where a number is wanted; 0 is used",
      "Description error: window (no name), key 'real': a number where a table is wanted; a zero colour is used",
      "Description error: window (no name), key 'text': a string (\"7.5\") where a boolean is wanted; false is used",
  };
  for (const char* report : reports) EXPECT_TRUE(log_.Mentions(report)) << report;
  // Five mismatched reads touch three keys, so three lines are logged; the one for "color" names
  // the first read, GetNumber.
  const std::vector<std::string> lines = log_.Texts();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Description error", 0) == 0; }),
            3);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(WindowStyleTest, TablesAndFunctionsAreWrappedForTheCaller) {
  auto own = Lua("{ handler = function() end, sub = { 1 }, name = 'n' }");
  TWindowStyle style(own.get());
  // The getter returns a raw pointer that the caller owns.
  std::unique_ptr<TLuaTable> table(style.GetTable("sub"));
  ASSERT_NE(table, nullptr);
  EXPECT_DOUBLE_EQ(table->GetNumberAt(1, 0), 1);
  std::unique_ptr<TLuaFunction> function(style.GetFunction("handler"));
  ASSERT_NE(function, nullptr);
  EXPECT_TRUE(function->IsFunction());
  // Inherited ones too; missing ones are null.
  std::unique_ptr<TLuaTable> inherited(style.GetTable("parent"));
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(inherited->GetString("font", ""), "inherited");
  EXPECT_EQ(style.GetFunction("missing"), nullptr);
  // A value of another type is wrapped as it is.
  std::unique_ptr<TLuaFunction> notFunction(style.GetFunction("name"));
  ASSERT_NE(notFunction, nullptr);
  EXPECT_FALSE(notFunction->IsFunction());
}

TEST_F(WindowStyleTest, MetatablesTakePart) {
  // This function answers any key, so 'shadowed!' would come back if the own table's metatable
  // were not asked first.
  RunLua("gCurrentDefaultStyle = setmetatable({}, { __index = function(t, k) return k .. '!' end })");
  auto own = Lua("setmetatable({}, { __index = { shadowed = 'from meta' } })");
  TWindowStyle style(own.get());
  EXPECT_EQ(style.GetString("shadowed", ""), "from meta");
  EXPECT_EQ(style.GetString("other", ""), "other!");
}

TEST_F(WindowStyleTest, WithoutADefaultStyleOnlyTheOwnTableCounts) {
  RunLua("gCurrentDefaultStyle = nil");
  auto own = Lua("{ a = 1 }");
  TWindowStyle style(own.get());
  EXPECT_EQ(style.GetInt("a", 0), 1);
  EXPECT_EQ(style.GetString("font", "default"), "default");
  TWindowStyle nothing(nullptr);
  EXPECT_EQ(nothing.GetInt("a", 5), 5);
}

TEST_F(WindowStyleTest, ALoopingParentChainEndsTheLookup) {
  // The chain runs a, b, a: "y" is found in b before it closes, while a missing key comes back to
  // a and ends there.
  RunLua("local a, b = { x = 1 }, { y = 2 }; a.parent = b; b.parent = a; gCurrentDefaultStyle = a");
  auto own = Lua("{}");
  TWindowStyle style(own.get());
  EXPECT_EQ(style.GetInt("y", 0), 2);
  EXPECT_EQ(style.GetInt("missing", 7), 7);
  EXPECT_EQ(style.GetString("missing too", "d"), "d");
  // Two missing keys went round the loop, yet it is reported once.
  int reports = 0;
  for (const std::string& line : log_.Texts()) {
    reports += line.find("chain of gCurrentDefaultStyle loops") != std::string::npos;
  }
  EXPECT_EQ(reports, 1);
  // The own table met again ends it too.
  RunLua("gCurrentDefaultStyle = {}");
  lua_State* L = script_.GetLuaState();
  own->Push(L);
  lua_getglobal(L, "gCurrentDefaultStyle");
  // Puts the own table above the default style, so that setfield stores it as the style's "parent"
  // and pops it.
  lua_insert(L, -2);
  lua_setfield(L, -2, "parent");
  lua_pop(L, 1);
  EXPECT_EQ(style.GetInt("missing", 8), 8);
}

// A plain TEST, so no window manager or script is installed by a fixture.
TEST(WindowStyleWithoutManager, EveryGetterGivesItsDefault) {
  TWindowStyle style(nullptr);
  EXPECT_EQ(style.GetString("a", "d"), "d");
  EXPECT_EQ(style.GetTable("a"), nullptr);
}

}  // namespace
}  // namespace TS50
