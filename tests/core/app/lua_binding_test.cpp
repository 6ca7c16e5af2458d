/*
 * Registers C++ functions and methods as Lua globals, runs short scripts that call them, and
 * checks what crossed in each direction. Arguments are checked through gReceived, which the bound
 * Take functions fill and the tests read once Run returns; results are stored by the script in
 * globals and read back from there. The fixture resets gReceived for each test, while
 * gTableArgument and gFieldSeen keep their values until a bound function overwrites them. The
 * later tests follow how long a table argument stays in the Lua registry, with the wrapper's
 * address as the key.
 */
#include "core/app/lua_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/app/lua_wrappers.h"
#include "tests/core/app/lua_test_fixture.h"

namespace TS50 {
namespace {

// What the last bound call received.
struct TReceived {
  int calls = 0;
  TString text;
  // The starting values of the number and bool fields differ from the 0 and false that missing
  // arguments become, so a field the call did not write fails its check.
  int integer = -99;
  bool flag = true;
  unsigned uinteger = 99;
  float single = -1;
  const char* pointer = "unset";
  bool pointerWasNull = false;
};
TReceived gReceived;

void TakeTextIntBool(TString text, int integer, bool flag) {
  ++gReceived.calls;
  gReceived.text = text;
  gReceived.integer = integer;
  gReceived.flag = flag;
}
void TakeNumbers(int integer, unsigned uinteger, float single) {
  gReceived.integer = integer;
  gReceived.uinteger = uinteger;
  gReceived.single = single;
}
void TakePointer(const char* text) {
  // Null is noted separately because the next line turns it into an empty string, which a script
  // could also pass.
  gReceived.pointerWasNull = text == nullptr;
  gReceived.text = text != nullptr ? text : "";
}
int Twice(int value) { return 2 * value; }
// Above 2147483647, so a result pushed as a signed 32-bit value would reach Lua as -294967296.
unsigned Big() { return 4000000000u; }
bool Not(bool value) { return !value; }
float Half(float value) { return value / 2; }
TString Greet(const TString& name) { return "hi " + name; }

class BindingTest : public ScriptTest {
 protected:
  BindingTest() {
    gReceived = TReceived();
    L_ = script_->GetLuaState();
  }
  lua_State* L_;
};

TEST_F(BindingTest, MissingArgumentsBecomeNeutralValues) {
  LuaRegisterFunction(L_, "Take", &TakeTextIntBool);
  Run("Take()");
  EXPECT_EQ(gReceived.calls, 1);
  EXPECT_EQ(gReceived.text, "");
  EXPECT_EQ(gReceived.integer, 0);
  EXPECT_FALSE(gReceived.flag);
  Run("Take(12, '7', 0)");  // a number as text, a numeric string as int, 0 is true
  EXPECT_EQ(gReceived.text, "12");
  EXPECT_EQ(gReceived.integer, 7);
  EXPECT_TRUE(gReceived.flag);
}

TEST_F(BindingTest, NumberConversions) {
  struct TCase {
    const char* argument;
    int integer;
    unsigned uinteger;
    float single;
  };
  // The signed kind truncates and clamps: 2.9 gives 2, 4294967295 gives 2147483647. The unsigned
  // kind wraps modulo 2^32 near its range: -2.9 truncates to -2 and gives 4294967294, and
  // 4294967301 gives 5. Far outside it clamps, so 1e300 gives the maximum and -1e300 gives 0.
  const TCase cases[] = {
      {"", 0, 0u, 0.0f},
      {"2.9", 2, 2u, 2.9f},
      {"-2.9", -2, 4294967294u, -2.9f},
      {"-1", -1, 4294967295u, -1.0f},
      {"4294967295", 2147483647, 4294967295u, 4294967295.0f},
      {"4294967296 + 5", 2147483647, 5u, 4294967301.0f},
      {"-1e300", -2147483647 - 1, 0u, -INFINITY},
      {"1e300", 2147483647, 4294967295u, INFINITY},
      {"'x'", 0, 0u, 0.0f},
      {"{}", 0, 0u, 0.0f},
  };
  LuaRegisterFunction(L_, "Take", &TakeNumbers);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string value = c.argument;
    // One call tries the value as all three parameter types. The empty case must pass no
    // arguments, as bare commas would not parse.
    const std::string args = value.empty() ? "" : value + ", " + value + ", " + value;
    Run(("Take(" + args + ")").c_str());
    EXPECT_EQ(gReceived.integer, c.integer);
    EXPECT_EQ(gReceived.uinteger, c.uinteger);
    // Exact equality holds because the expected literals are rounded to float too: 4294967301
    // becomes 4294967296 on both sides.
    EXPECT_EQ(gReceived.single, c.single);
  }
  // NaN converts to 0 for both integer kinds.
  Run("Take(0/0, 0/0, 0/0)");
  EXPECT_EQ(gReceived.integer, 0);
  EXPECT_EQ(gReceived.uinteger, 0u);
  EXPECT_TRUE(std::isnan(gReceived.single));
}

TEST_F(BindingTest, TextPointerIsNullForNonText) {
  LuaRegisterFunction(L_, "Take", &TakePointer);
  Run("Take('abc')");
  EXPECT_EQ(gReceived.text, "abc");
  EXPECT_FALSE(gReceived.pointerWasNull);
  Run("Take(5)");
  EXPECT_EQ(gReceived.text, "5");
  Run("Take({})");
  EXPECT_TRUE(gReceived.pointerWasNull);
}

TEST_F(BindingTest, ResultsArePushedByType) {
  LuaRegisterFunction(L_, "Twice", &Twice);
  LuaRegisterFunction(L_, "Big", &Big);
  LuaRegisterFunction(L_, "Not", &Not);
  LuaRegisterFunction(L_, "Half", &Half);
  LuaRegisterFunction(L_, "Greet", &Greet);
  LuaRegisterFunction(L_, "Take", &TakePointer);
  // select('#', ...) tells no result from a nil, which would count as 1. The bool goes through
  // tostring because GlobalString reads only strings and numbers.
  Run(R"(
    twice = Twice(21); big = Big(); notTrue = tostring(Not(true)); half = Half(3)
    greeting = Greet("you"); count = select('#', Take("x")))");
  EXPECT_EQ(GlobalNumber("twice"), 42);
  EXPECT_EQ(GlobalNumber("big"), 4000000000.0);
  EXPECT_EQ(GlobalString("notTrue"), "false");
  EXPECT_EQ(GlobalNumber("half"), 1.5);
  EXPECT_EQ(GlobalString("greeting"), "hi you");
  EXPECT_EQ(GlobalNumber("count"), 0);
}

class TCounter {
 public:
  int Add(int amount) { return total += amount; }
  int Get() const { return total; }
  int Raw(lua_State* L) {
    lua_pushnumber(L, total);
    // The extra value given at registration is upvalue 2. Returning 2 hands Lua both pushed
    // values, the total first.
    lua_pushvalue(L, lua_upvalueindex(2));
    return 2;
  }
  int total = 0;
};

// A class with two bases: member pointers of the second base need their
// object adjusted.
struct TPadding {
  virtual ~TPadding() = default;
  double padding[3] = {};
};
class TDerivedCounter : public TPadding, public TCounter {};

TEST_F(BindingTest, MemberFunctionsAndRawFunctions) {
  TDerivedCounter counter;
  // The cast moves the pointer to the TCounter part, which lies behind TPadding, before it is
  // registered.
  LuaRegisterMember(L_, "Add", static_cast<TCounter*>(&counter), &TCounter::Add);
  LuaRegisterMember(L_, "Get", static_cast<const TCounter*>(&counter), &TCounter::Get);
  // The extra value must be on the stack before the registration that counts it; the final stack
  // check shows it was taken off.
  lua_pushstring(L_, "extra");
  LuaRegisterRawMember(L_, "Raw", static_cast<TCounter*>(&counter), &TCounter::Raw, 1);
  LuaRegisterRawFunction(L_, "Count", [](lua_State* L) {
    lua_pushnumber(L, lua_gettop(L));
    return 1;
  });
  Run("Add(5); after = Add(2); got = Get(); rawTotal, rawExtra = Raw(); count = Count(1, 2, 3)");
  EXPECT_EQ(counter.total, 7);
  EXPECT_EQ(GlobalNumber("after"), 7);
  EXPECT_EQ(GlobalNumber("got"), 7);
  EXPECT_EQ(GlobalNumber("rawTotal"), 7);
  EXPECT_EQ(GlobalString("rawExtra"), "extra");
  EXPECT_EQ(GlobalNumber("count"), 3);
  EXPECT_EQ(lua_gettop(L_), 0);
}

// Serves the tests only as a registry key; they do not dereference it after the call.
TLuaTable* gTableArgument = nullptr;
double gFieldSeen = 0;

// Calls back into the script while it holds its argument table, then reads it.
void UseTable(TLuaTable* table) {
  gTableArgument = table;
  TScript::FromLuaState(table->GetState())->DoLuaString("nested = 1");
  gFieldSeen = table->GetNumber("n", -1);
}

// Looks the address up as a light userdata key without metamethods and leaves the stack as it was.
bool RegistryHolds(lua_State* L, const void* key) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool held = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return held;
}

// A table argument stays valid for the whole call - even when the call enters
// Lua again - and until the script next enters Lua after it.
TEST_F(BindingTest, TableArgumentLivesUntilTheNextEntryIntoLua) {
  LuaRegisterFunction(L_, "UseTable", &UseTable);
  Run("UseTable({ n = 4 })");
  EXPECT_EQ(gFieldSeen, 4);
  EXPECT_EQ(GlobalNumber("nested"), 1);
  // The reads up to here do not count as entering Lua, so the entry is still held; the next Run
  // releases it.
  EXPECT_TRUE(RegistryHolds(L_, gTableArgument));
  Run("x = 1");
  EXPECT_FALSE(RegistryHolds(L_, gTableArgument));
}

// In a state without a script the argument table goes when the call returns.
TEST_F(BindingTest, TableArgumentWithoutAScriptGoesWithTheCall) {
  lua_State* bare = luaL_newstate();
  LuaRegisterFunction(bare, "Keep", +[](TLuaTable* table) { gTableArgument = table; });
  ASSERT_EQ(luaL_dostring(bare, "Keep({})"), 0);
  EXPECT_FALSE(RegistryHolds(bare, gTableArgument));
  lua_close(bare);
}

// "_SCRIPT" is only ever the light userdata of the script: whatever a script
// stores there instead (a full userdata, a table) names no script, and the
// argument goes with the call.
TEST_F(BindingTest, ScriptGlobalReplacedByTheScriptNamesNoScript) {
  LuaRegisterFunction(L_, "Keep", +[](TLuaTable* table) { gTableArgument = table; });
  lua_newuserdata(L_, sizeof(void*));
  lua_setglobal(L_, "aUserdata");
  for (const char* replacement : {"aUserdata", "{}"}) {
    SCOPED_TRACE(replacement);
    // Run reaches the script through script_, so it still works in the second round, when _SCRIPT
    // is already replaced.
    Run((std::string("_SCRIPT = ") + replacement + "; Keep({})").c_str());
    EXPECT_EQ(TScript::FromLuaState(L_), nullptr);
    EXPECT_FALSE(RegistryHolds(L_, gTableArgument));
  }
}

}  // namespace
}  // namespace TS50
