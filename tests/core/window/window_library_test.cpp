// The window-description library that every window script runs: values, styles and wrappers (its
// key-frame commands are tested with the window script).
#include <gtest/gtest.h>

#include <string>

#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

class WindowLibraryTest : public WindowTest {
 protected:
  WindowLibraryTest() {
    // The tests read what the library reports through DebugOut.
    RunLua("gDebugOut = {} function DebugOut(text) gDebugOut[#gDebugOut + 1] = text end");
  }
};

TEST_F(WindowLibraryTest, ValuesAreBuiltAsTheirDescriptionsSay) {
  RunLua("gDialogWidth = 400 gDialogHeight = 90");
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"table.concat(Color(255, 0, 51), ' ')", "1 0 0.2 1"},
      // 0 is a given alpha.
      {"table.concat(Color(255, 0, 0, 0), ' ')", "1 0 0 0"},
      {"table.concat(FColor(0.5, 1, 0), ' ')", "0.5 1 0 1"},
      {"table.concat(FColor(0.5, 1, 0, 0.25), ' ')", "0.5 1 0 0.25"},
      {"table.concat(DistributeX(3), ' ') .. ' / ' .. divisor .. ' / ' .. table.concat(d, ' ')",
       "100 200 300 / 4 / 100 200 300"},
      {"table.concat(DistributeY(2), ' ')", "30 60"},
      {"#DistributeX(0)", "0"},
      {"kPushButtonAlignment .. kRadioButtonAlignment .. kToggleButtonAlignment", "545"},
      {"kLowMemoryWarning .. ' ' .. kModalClosed .. ' ' .. kUserMessageBase .. ' ' .. kCenter .. ' ' .. kMax",
       "13 6 1000 80000 160000"},
      {"kGameVersion .. ' ' .. kHiscoreAnonymous", "version hiscoreanon"},
      {"tostring(FB_GetTopModalWindow()) .. FB_GetScreenWidth() .. tostring(IsModalWindowOpen())", "0false"},
  };
  for (const Case& c : cases) EXPECT_EQ(LuaString("(" + std::string(c.expression) + ")"), c.value) << c.expression;
}

TEST_F(WindowLibraryTest, ClosuresKeepTheirOwnArguments) {
  RunLua("function f(a, b) return a .. '-' .. tostring(b) end "
         "one = GetClosure(f, 1) two = GetClosure(f, 2, 'x')");
  EXPECT_EQ(LuaString("two() .. ' ' .. one() .. ' ' .. two()"), "2-x 1-nil 2-x");
}

TEST_F(WindowLibraryTest, DelayedUnloadsHappenInOrderOnFlushOnce) {
  RunLua("unloaded = {} function _Unload(file, t) unloaded[#unloaded + 1] = file .. ':' .. t end "
         "DelayedUnload('a.lua', 'A') DelayedUnload('b.lua') Flush() Flush()");
  EXPECT_EQ(LuaString("table.concat(unloaded, ' ')"), "a.lua:A b.lua:");
}

TEST_F(WindowLibraryTest, StylesChainThroughTheDefaultStyle) {
  // GetTag looks in the table, then along the default style's chain; false counts as missing, and the
  // table's own parent takes no part.
  RunLua("base = { font = 'base', colour = 'red', flag = true } "
         "SetStyle(base)() "
         "AppendStyle({ colour = 'blue', flag = false })()");
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"GetTag({}, 'colour')", "blue"},
      {"GetTag({}, 'font')", "base"},
      {"tostring(GetTag({}, 'flag'))", "true"},
      {"tostring(GetTag({ flag = false }, 'flag'))", "true"},
      {"GetTag({ colour = 'own' }, 'colour')", "own"},
      {"tostring(GetTag({ parent = { size = 3 } }, 'size'))", "nil"},
      {"tostring(GetTag({}, 'missing'))", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(LuaString(c.expression), c.value) << c.expression;

  RunLua("ModifyStyle({ font = 'changed' })()");
  EXPECT_EQ(LuaString("gCurrentDefaultStyle.font .. ' ' .. base.font"), "changed base");
  RunLua("PopStyle()()");
  EXPECT_EQ(LuaString("tostring(gCurrentDefaultStyle == base) .. ' ' .. GetTag({}, 'colour')"), "true red");
  // The root style has no parent: popping keeps it.
  RunLua("PopStyle()()");
  EXPECT_EQ(LuaString("tostring(gCurrentDefaultStyle == base)"), "true");
}

// Appending a style that is already in the chain would make it its own ancestor; it is refused and
// reported, and lookups still end.
TEST_F(WindowLibraryTest, AppendingAStyleOfTheChainAgainIsRefused) {
  RunLua("root = { a = 1 } inner = { b = 2 } SetStyle(root)() AppendStyle(inner)() "
         "AppendStyle(inner)() AppendStyle(root)()");
  EXPECT_EQ(LuaString("tostring(gCurrentDefaultStyle == inner) .. ' ' .. tostring(inner.parent == root) .. ' ' .. "
                      "tostring(root.parent)"),
            "true true nil");
  EXPECT_EQ(LuaString("#gDebugOut .. ' ' .. gDebugOut[1]"),
            "2 AppendStyle: the style is already in the current style chain; not appended");
  EXPECT_EQ(LuaString("GetTag({}, 'a') .. ' ' .. tostring(GetTag({}, 'missing'))"), "1 nil");
  // A loop made by hand ends the search too.
  RunLua("root.parent = inner");
  EXPECT_EQ(LuaString("GetTag({}, 'a') .. ' ' .. tostring(GetTag({}, 'missing'))"), "1 nil");
  RunLua("AppendStyle({ c = 3 })()");
  EXPECT_EQ(LuaString("GetTag({}, 'c') .. ' ' .. tostring(GetTag({}, 'missing'))"), "3 nil");
}

}  // namespace
}  // namespace TS50
