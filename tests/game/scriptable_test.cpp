// Handler slots: filled from descriptions and tables, fired directly or by injection into the waiting
// window script, with the script's stack left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/app/lua_wrappers.h"
#include "core/window/message.h"
#include "core/window/window_style.h"
#include "game/scriptable.h"
#include "tests/game/play_field_fixture.h"

namespace TS50 {
namespace {

class ScriptableTest : public PlayFieldTest {
 protected:
  // The slots filled from a description (a Lua table expression).
  void Describe(Scriptable& handlers, const std::string& description) {
    auto table = Lua(description);
    TWindowStyle style(table.get());
    handlers.InitHandlers(style);
  }
  // Fires the slot and checks the script's stack kept its height.
  bool Fire(ScriptHandlerSlot& slot) {
    lua_State* L = script_.GetLuaState();
    const int height = lua_gettop(L);
    const bool result = slot.Fire();
    EXPECT_EQ(script_.GetLuaState(), L);
    EXPECT_EQ(lua_gettop(L), height);
    return result;
  }
};

TEST_F(ScriptableTest, FiringGivesTheResultOnlyWhereTheSlotUsesIt) {
  struct TCase {
    const char* body;  // of the handler
    bool clickResult;  // OnClick uses its result
  };
  const TCase cases[] = {
      {"", false},           {"return 1", true},         {"return 0", false},       {"return true", true},
      {"return false", false}, {"return nil", false},    {"return 'yes'", false},   {"error('broken')", false},
      {"return true, false", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    Scriptable handlers;
    const std::string handler = std::string("function() table.insert(calls, 'ran') ") + c.body + " end";
    Describe(handlers, "{ OnClick = " + handler + ", OnMouseUp = " + handler + " }");
    // Something below the call on the stack must survive it.
    lua_pushstring(script_.GetLuaState(), "below");
    EXPECT_EQ(Fire(handlers.Handler(kOnClick)), c.clickResult);
    EXPECT_TRUE(Fire(handlers.Handler(kOnMouseUp)));
    EXPECT_STREQ(lua_tostring(script_.GetLuaState(), -1), "below");
    lua_settop(script_.GetLuaState(), 0);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ran", "ran"}));
  }
  // Empty slots, and a slot whose handle holds no function, run nothing and give false.
  Scriptable handlers;
  Describe(handlers, "{ OnMouseUp = 5 }");
  for (int slot = 0; slot < kScriptHandlerCount; ++slot) {
    EXPECT_FALSE(handlers.Handler(static_cast<ScriptHandler>(slot)).IsSet()) << slot;
    EXPECT_FALSE(Fire(handlers.Handler(static_cast<ScriptHandler>(slot)))) << slot;
  }
  EXPECT_NE(handlers.Handler(kOnMouseUp).GetHandler(), nullptr);
  EXPECT_TRUE(log_.Mentions("broken"));
}

TEST_F(ScriptableTest, DescriptionsReplaceEverySlotAndTablesOnlyThoseTheyName) {
  RunLua("function Named(name) return function() table.insert(calls, name) end end");
  Scriptable handlers;
  std::string all = "{ ";
  for (const char* key : kScriptHandlerKeys) all += std::string(key) + " = Named('" + key + "'), ";
  Describe(handlers, all + "}");
  for (int slot = 0; slot < kScriptHandlerCount; ++slot) {
    Fire(handlers.Handler(static_cast<ScriptHandler>(slot)));
    EXPECT_EQ(handlers.Handler(static_cast<ScriptHandler>(slot)).UsesResult(), slot == kOnClick) << slot;
  }
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OnClick", "OnMouseUp", "OnMouseEnter", "OnMouseLeave", "OnUse",
                                                   "OnDraw", "OnVertex", "OnMouseOver", "OnPressEnded"}));

  // A table sets what it names, never OnUse; what it lacks stays; no result flag changes.
  auto table = Lua("{ OnClick = Named('new click'), OnUse = Named('new use'), OnMouseUp = 'not a function' }");
  lua_State* L = script_.GetLuaState();
  table->Push(L);
  TLuaTable handlerTable(L);
  handlers.SetHandlersFromTable(handlerTable);
  for (ScriptHandler slot : {kOnClick, kOnMouseUp, kOnUse}) Fire(handlers.Handler(slot));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"new click", "OnMouseUp", "OnUse"}));
  EXPECT_TRUE(handlers.Handler(kOnClick).UsesResult());

  // A description that lacks a key empties its slot.
  Describe(handlers, "{ OnClick = Named('described') }");
  EXPECT_TRUE(handlers.Handler(kOnClick).IsSet());
  for (ScriptHandler slot : {kOnMouseUp, kOnUse, kOnMouseOver}) EXPECT_FALSE(handlers.Handler(slot).IsSet()) << slot;
}

TEST_F(ScriptableTest, FiringWhileTheScriptWaitsGoesThroughInjection) {
  Scriptable handlers;
  Describe(handlers, "{ OnClick = function() table.insert(calls, 'click') return true end, "
                     "OnMouseUp = function() table.insert(calls, 'up') end }");
  // Waiting elsewhere than in HandleGetMessage: the call is queued for the script's loop.
  RunMain("coroutine.yield()");
  ASSERT_TRUE(script_.IsYielded());
  EXPECT_FALSE(Fire(handlers.Handler(kOnClick)));
  EXPECT_TRUE(TakeCalls().empty());
  RunLua("while #gCommandQueue > 0 do table.remove(gCommandQueue, 1)() end");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"click"}));
  Pass();
  ASSERT_FALSE(script_.IsYielded());

  // Waiting in HandleGetMessage: the handler runs inside the wait at once, and its answer comes back.
  RunMain("while true do local m, f = HandleGetMessage() if f then f() end end");
  ASSERT_TRUE(script_.IsYielded());
  EXPECT_TRUE(Fire(handlers.Handler(kOnClick)));
  EXPECT_TRUE(Fire(handlers.Handler(kOnMouseUp)));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"click", "up"}));
  EXPECT_TRUE(script_.IsYielded());

  // A handler that waits itself has no answer yet: not handled. Its answer, when it ends while another
  // handler runs, is not taken for that one's.
  Scriptable waiting;
  Describe(waiting, "{ OnClick = function() table.insert(calls, 'waits') WaitForMessage() "
                    "table.insert(calls, 'ended') return true end }");
  EXPECT_FALSE(Fire(waiting.Handler(kOnClick)));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"waits"}));
  // The message queued ends the wait as soon as the next handler has run inside it.
  RunLua("table.insert(gMessageQueue, {})");
  Describe(handlers, "{ OnClick = function() table.insert(calls, 'click') end }");
  EXPECT_FALSE(Fire(handlers.Handler(kOnClick)));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"click", "ended"}));
  EXPECT_TRUE(script_.IsYielded());
}

}  // namespace
}  // namespace TS50
