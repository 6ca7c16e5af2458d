// The item methods: the Lua globals the play field binds to itself, and what they do once it is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/play_field_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Calls the field's Lua methods as scripts do and reads the outcome back from the C++ side: window
// rectangles, sibling order, item states and the field's own records. Each test gets a new field
// from the constructor, described in Lua. Within a test, the calls of a table act on that one
// field, so a row's expected values build on the rows before it, and moving or dropping a row
// changes what later ones should give. The last test destroys fields and calls the same globals
// again.
class ItemMethodsTest : public PlayFieldTest {
 protected:
  // The field holds, front first: the picture "plate" (101 x 51), the items "key" (rotate), "door"
  // (move) and "gem" (no usage type), and the plain window "panel".
  ItemMethodsTest() {
    // The picture is in place before the description that names it: "plate" gives no width or
    // height, so its size comes from these texels.
    HalfClearPicture("plate.png", 101, 51);
    MakeField("field");
  }
  // Later children lie further in front, so the description lists them in the reverse of the
  // front-first order: "panel" comes first and ends up at the back.
  void MakeField(const char* name) {
    Describe(std::string("GameWindow{ name = '") + name +
             "',"
             "  Window{ name = 'panel', x = 400, y = 300, w = 60, h = 70 },"
             "  GameItem{ name = 'gem', x = 1, y = 2, w = 3, h = 4 },"
             "  GameItem{ name = 'door', x = 200, y = 100, w = 80, h = 160, type = 2 },"
             "  GameItem{ name = 'key', x = 10, y = 20, w = 30, h = 40, type = 3 },"
             "  GameItem{ name = 'plate', x = 50, y = 60, graphics = 'plate.png' } }");
  }
  // Takes the field out of the tree, then hands it over for destruction and runs the pending ones
  // at once, so that the next Lua call already meets a destroyed field.
  void DestroyField(const char* name) {
    TGameWindow* field = Field(name);
    root_->RemoveChild(field);
    manager_.SafeDestroyWindow(field);
    manager_.DestroyPendingWindows();
  }
  // The window must exist, as the result of the search is used unchecked. Rows that call a method
  // on 'nosuch' therefore look at "panel" instead, to show that nothing moved.
  TRect RectOf(const char* name) { return root_->FindChildWindow(name, -1)->GetRect(); }
};

TEST_F(ItemMethodsTest, OneItemAtMostIsInUse) {
  struct TStep {
    const char* call;
    const char* inUse;  // GetUsable()
    bool key;           // the items' own in-use states
    bool door;
  };
  // What blocks a new use is the field's name in use, not the items' states. After
  // SetUsable('door', false) the name is empty while "key" is still in use, so the next
  // SetUsable('door', true) is accepted and both items report being in use.
  const TStep steps[] = {
      {"SetUsable('key', true)", "key", true, false},
      // Another item waits until the use ends; the same one too.
      {"SetUsable('door', true)", "key", true, false},
      {"SetUsable('key', true)", "key", true, false},
      // An empty name ends the current use.
      {"SetUsable('', true)", "", false, false},
      {"SetUsable('', false)", "", false, false},
      {"SetUsable('key', true)", "key", true, false},
      // False with any name clears the name in use, but only the named item leaves its use.
      {"SetUsable('door', false)", "", true, false},
      {"SetUsable('door', true)", "door", true, true},
      {"SetUsable('door', false)", "", true, false},
      // The name is kept even where no item can be used.
      {"SetUsable('gem', true)", "gem", true, false},
      {"SetUsable('', true)", "", true, false},
      {"SetUsable('nosuch', true)", "nosuch", true, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.call);
    RunLua(step.call);
    EXPECT_EQ(LuaString("GetUsable()"), step.inUse);
    EXPECT_EQ(Item("key")->IsInUse(), step.key);
    EXPECT_EQ(Item("door")->IsInUse(), step.door);
    EXPECT_FALSE(Item("gem")->IsInUse());
  }
  EXPECT_EQ(Field()->GetItemInUse(), "nosuch");
}

TEST_F(ItemMethodsTest, PlacesSizesAndScales) {
  struct TCase {
    const char* call;
    const char* window;
    TRect rect;
  };
  // A negative size keeps that side, and fractions are cut off: (10.9, 20.2) gives 10 x 20. Scales
  // apply to the picture's 101 x 51, not to the current size: 0.5 gives 50 x 25, and then (0.25,
  // 3) gives 25 x 153, so the right edge is 50 + 25 = 75 and the bottom 60 + 153 = 213. In
  // MovePosition a negative number is a real coordinate.
  const TCase cases[] = {
      {"SetSize('key', -1, 40)", "key", TRect(10, 20, 40, 60)},
      {"SetSize('key', 10.9, 20.2)", "key", TRect(10, 20, 20, 40)},
      {"SetSize('panel', 5, -3)", "panel", TRect(400, 300, 405, 370)},
      {"SetSize('nosuch', 5, 5)", "panel", TRect(400, 300, 405, 370)},
      {"SetScale('plate', 0.5, 0.5)", "plate", TRect(50, 60, 100, 85)},
      {"SetScale('plate', 0.25, 3)", "plate", TRect(50, 60, 75, 213)},
      {"SetScale('panel', 2, 2)", "panel", TRect(400, 300, 405, 370)},
      {"MovePosition('key', 7.9, -3)", "key", TRect(7, -3, 17, 17)},
      {"MovePosition('panel', 1, 2)", "panel", TRect(1, 2, 6, 72)},
      {"MovePosition('nosuch', 1, 1)", "panel", TRect(1, 2, 6, 72)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.call);
    RunLua(c.call);
    EXPECT_EQ(RectOf(c.window), c.rect);
  }
  // The item keeps the exact factors, though its rectangle was cut to whole pixels.
  EXPECT_EQ(Item("plate")->GetScale().x, 0.25f);
  EXPECT_EQ(Item("plate")->GetScale().y, 3.0f);
}

TEST_F(ItemMethodsTest, DepthAmongSiblings) {
  struct TCase {
    const char* call;
    Names order;  // front first
  };
  // Depth 1 is the very front and 0 the very back. Other numbers are not plain places in the list:
  // SetDepth('plate', 2) leaves "plate" first. SetInFront with an unknown name changes nothing,
  // but with the parent's name, which is no sibling, it sends the item to the back.
  const TCase cases[] = {
      {"SetDepth('gem', 1)", {"gem", "plate", "key", "door", "panel"}},
      {"SetDepth('gem', 0)", {"plate", "key", "door", "panel", "gem"}},
      {"SetDepth('door', 2)", {"plate", "door", "key", "panel", "gem"}},
      {"SetDepth('door', 3)", {"plate", "key", "door", "panel", "gem"}},
      {"SetDepth('plate', 2)", {"plate", "key", "door", "panel", "gem"}},
      {"SetDepth('gem', 3)", {"plate", "key", "door", "panel", "gem"}},
      {"SetInFront('gem', 'key')", {"plate", "gem", "key", "door", "panel"}},
      {"SetInFront('plate', 'nosuch')", {"plate", "gem", "key", "door", "panel"}},
      {"SetInFront('plate', 'field')", {"gem", "key", "door", "panel", "plate"}},
      {"SetDepth('nosuch', 1)", {"gem", "key", "door", "panel", "plate"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.call);
    RunLua(c.call);
    EXPECT_EQ(ChildNames(Field()), c.order);
  }
}

TEST_F(ItemMethodsTest, PropertiesAndChangesOfItems) {
  // The angle is wrapped into a full turn, so -30 reads back as 330. The move changes pos_x and
  // pos_y but leaves the initial position at 10, 20.
  RunLua("SetAngle('key', -30) SetRotateSpeed('key', 2.5) SetAngle('panel', 10) MovePosition('key', 12, 22) "
         "SetRotatable('door', { limitup = 4, torsion = 'x' })");
  struct TCase {
    const char* expression;
    const char* value;
  };
  const TCase cases[] = {
      {"GetProperty('key', 'pos_x')", "12"},        {"GetProperty('key', 'pos_y')", "22"},
      {"GetProperty('key', 'width')", "30"},        {"GetProperty('key', 'height')", "40"},
      {"GetProperty('key', 'init_pos_x')", "10"},   {"GetProperty('key', 'init_pos_y')", "20"},
      {"GetProperty('key', 'angle')", "330"},       {"GetProperty('key', 'rotate_speed')", "2.5"},
      {"GetProperty('key', 'Angle')", "0"},         {"GetProperty('key', '')", "0"},
      {"GetProperty('panel', 'width')", "0"},       {"GetProperty('nosuch', 'width')", "0"},
      {"GetTexture('plate')", "plate.png"},         {"GetTexture('key')", ""},
      {"GetTexture('panel')", ""},                  {"GetTexture('nosuch')", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(LuaString(c.expression), c.value) << c.expression;
  // A limit left out of the table and a torsion that is not a number both come out as 0.
  const GameItemRotation rotation = Item("door")->GetRotationParams();
  EXPECT_EQ(rotation.limitUp, 4.0f);
  EXPECT_EQ(rotation.limitDown, 0.0f);
  EXPECT_EQ(rotation.torsion, 0.0f);

  // The usage type makes the difference: without one, the same SetUsable call records the name but
  // leaves "gem" out of use.
  RunLua("SetUsageType('gem', 4) SetUsable('gem', true)");
  EXPECT_TRUE(Item("gem")->IsInUse());
  EXPECT_EQ(Item("gem")->GetUsageType(), kUsageLever);

  // All five records start out filled, so a null afterwards can only come from ClearEvents.
  GameWindowEventItems& records = Field()->GetEventItems();
  records.clickedItem = records.releasedItem = records.enteredItem = records.leftItem = records.hoveredItem =
      Item("gem");
  RunLua("ClearEvents()");
  for (GameItem* record : {records.clickedItem, records.releasedItem, records.enteredItem, records.leftItem,
                           records.hoveredItem})
    EXPECT_EQ(record, nullptr);
}

TEST_F(ItemMethodsTest, OnceTheFieldIsGoneTheMethodsFindNothing) {
  // Leaves a name in use, so the empty GetUsable() below shows that it went with the field.
  RunLua("SetUsable('key', true)");
  DestroyField("field");
  const char* calls[] = {
      "SetUsable('key', false)", "ClearEvents()", "MovePosition('key', 1, 1)", "SetDepth('key', 1)",
      "SetInFront('key', 'door')", "SetAngle('key', 5)", "SetScale('plate', 2, 2)", "SetSize('key', 1, 1)",
      "SetRotateSpeed('key', 1)", "SetUsageType('key', 1)", "SetRotatable('key', {})",
  };
  for (const char* call : calls) RunLua(call);
  EXPECT_EQ(LuaString("GetUsable()"), "");
  EXPECT_EQ(LuaString("GetProperty('key', 'width')"), "0");
  EXPECT_EQ(LuaString("GetTexture('plate')"), "");

  // A field made later takes the globals over; the end of an earlier one leaves them with it.
  MakeField("first");
  MakeField("second");
  RunLua("SetUsable('key', true)");
  DestroyField("first");
  EXPECT_EQ(LuaString("GetUsable()"), "key");
  // Both fields had an item called "key", so the name alone does not tell which one answered; this
  // asks the surviving field itself.
  EXPECT_EQ(Field("second")->GetItemInUse(), "key");
}

}  // namespace
}  // namespace TS50
