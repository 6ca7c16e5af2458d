// Game items: their pictures and hit tests, the pointer's hover, enter and leave, use by dragging and
// the lever, and the angle's wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/graphics2d/sprite.h"
#include "tests/game/play_field_fixture.h"

namespace TS50 {
namespace {

using Calls = std::vector<std::string>;

class GameItemTest : public PlayFieldTest {
 protected:
  // A field whose handlers record the item names they are told, holding the items given.
  void FieldWith(const std::string& items) {
    Describe(
        "GameWindow{ name = 'field',"
        "  OnMouseEnter = function() table.insert(calls, 'field enter:' .. gGameWindow.OnMouseEnter) end,"
        "  OnMouseLeave = function() table.insert(calls, 'field leave:' .. gGameWindow.OnMouseLeave) end,"
        "  OnMouseOver = function() table.insert(calls, 'field over:' .. gGameWindow.OnMouseOver) end," +
        items + " }");
  }
  void RemoveField() {
    TGameWindow* field = Field();
    root_->RemoveChild(field);
    manager_.SafeDestroyWindow(field);
    manager_.DestroyPendingWindows();
  }
  // An item description whose enter, leave and over handlers record its name.
  static std::string Listener(const std::string& name, const std::string& keys) {
    return "GameItem{ name = '" + name + "', " + keys + ", OnMouseEnter = function() table.insert(calls, '" + name +
           " enter') end, OnMouseLeave = function() table.insert(calls, '" + name +
           " leave') end, OnMouseOver = function() table.insert(calls, '" + name + " over') end }";
  }
};

TEST_F(GameItemTest, HoverEntersAnItemOnlyOverAVisiblePixel) {
  // The pictures are 40 x 20: the left half opaque. The atlas page holds the entry at 10, 10, plain
  // (40 x 20) or turned (20 x 40 on the page).
  HalfClearPicture("plain.png", 40, 20);
  std::vector<uint32_t> turnedPixels(64 * 64, kClear);
  // The entry's pixel (x, y) lies on the page at (10 + y, 10 + 39 - x).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) turnedPixels[static_cast<size_t>((10 + 39 - x) * 64 + 10 + y)] = kOpaque;
  auto turnedPage = std::make_shared<TPixelTexture>("turned page", 64, 64, true, turnedPixels);
  kept_.push_back(turnedPage);
  std::vector<uint32_t> plainPagePixels(64 * 64, kClear);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) plainPagePixels[static_cast<size_t>((10 + y) * 64 + 10 + x)] = kOpaque;
  auto plainPage = std::make_shared<TPixelTexture>("plain page", 64, 64, true, plainPagePixels);
  kept_.push_back(plainPage);
  AtlasEntry("entry.png", plainPage, TRect(10, 10, 50, 30), false);
  AtlasEntry("turned.png", turnedPage, TRect(10, 10, 30, 50), true);

  struct TCase {
    const char* graphics;
    TPoint at;  // in the item, placed at 100, 100
    bool entered;
  };
  const TCase cases[] = {
      {"plain.png", TPoint(5, 5), true},    {"plain.png", TPoint(35, 5), false},
      {"entry.png", TPoint(5, 15), true},   {"entry.png", TPoint(25, 15), false},
      {"turned.png", TPoint(19, 19), true}, {"turned.png", TPoint(20, 0), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    FieldWith(Listener("gem", std::string("x = 100, y = 100, graphics = '") + c.graphics + "'"));
    GameItem* gem = Item("gem");
    ASSERT_EQ(gem->GetRect(), TRect(100, 100, 140, 120));
    gem->SetListening(true);
    // The passes follow the move over the item, whose hover handlers took it: entered there, and left
    // on the first move off it.
    Move(100 + c.at.x, 100 + c.at.y);
    EXPECT_EQ(TakeCalls(), (c.entered ? Calls{"field over:gem", "gem over", "field enter:gem", "gem enter"}
                                      : Calls{"field over:gem", "gem over"}));
    Move(500, 500);
    EXPECT_EQ(TakeCalls(), (c.entered ? Calls{"field leave:gem", "gem leave"} : Calls{}));
    Move(501, 501);
    EXPECT_EQ(TakeCalls(), Calls{});
    RemoveField();
  }
}

TEST_F(GameItemTest, EnterAndLeaveFollowThePointerWhereverHoverHandlersAre) {
  struct TCase {
    const char* fieldKeys;
    const char* itemKeys;
  };
  const TCase cases[] = {
      {"", ""},
      {"OnMouseOver = function() end,", ""},
      {"", "OnMouseOver = function() end,"},
      {"OnMouseOver = function() end,", "OnMouseOver = function() end,"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("field: ") + c.fieldKeys + " item: " + c.itemKeys);
    Describe(std::string("GameWindow{ name = 'field', ") + c.fieldKeys +
             "  OnMouseEnter = function() table.insert(calls, 'enter:' .. gGameWindow.OnMouseEnter) end,"
             "  OnMouseLeave = function() table.insert(calls, 'leave:' .. gGameWindow.OnMouseLeave) end,"
             "  GameItem{ name = 'box', x = 100, y = 100, w = 40, h = 40, " + c.itemKeys + " } }");
    Item("box")->SetListening(true);
    const std::vector<std::pair<int, Calls>> moves = {
        {110, {"enter:box"}}, {115, {}}, {120, {}}, {500, {"leave:box"}}, {501, {}}};
    for (const auto& [at, calls] : moves) {
      Move(at, at);
      EXPECT_EQ(TakeCalls(), calls) << "at " << at;
    }
    RemoveField();
  }
}

TEST_F(GameItemTest, SilentItemsAndItemsInsideItemsHaveNoPasses) {
  // The coin does not listen; the ring inside the dial listens but is not the field's.
  FieldWith(Listener("coin", "x = 10, y = 10, w = 30, h = 30") + "," +
            "GameItem{ name = 'dial', x = 200, y = 200, w = 60, h = 60," +
            Listener("ring", "x = 10, y = 10, w = 20, h = 20") + " }");
  Item("ring")->SetListening(true);
  EXPECT_EQ(Item("ring")->GetGameWindow(), nullptr);
  for (TPoint at : {TPoint(20, 20), TPoint(500, 500), TPoint(215, 215), TPoint(500, 500), TPoint(501, 501)}) {
    Move(at.x, at.y);
  }
  // The ring's own hover handler runs, but no pass ever enters it, and the coin fires nothing.
  EXPECT_EQ(TakeCalls(), (Calls{"ring over"}));
}

TEST_F(GameItemTest, APictureSetsTheSizeUnlessTheDescriptionGivesBoth) {
  HalfClearPicture("key.png", 101, 51);
  struct TCase {
    const char* keys;
    TPoint baseSize;
    TRect rect;
    bool hasSprite;
  };
  const TCase cases[] = {
      {"graphics = 'key.png'", TPoint(101, 51), TRect(5, 6, 106, 57), true},
      // The layout keys fill in only what the picture left at 0.
      {"graphics = 'key.png', w = 100", TPoint(101, 51), TRect(5, 6, 106, 57), true},
      {"graphics = 'key.png', w = 30, h = 20", TPoint(30, 20), TRect(5, 6, 35, 26), true},
      {"graphics = 'key.png', animation = 'anything.xml'", TPoint(101, 51), TRect(5, 6, 106, 57), true},
      {"graphics = 'nosuch.png', w = 30, h = 20", TPoint(30, 20), TRect(5, 6, 35, 26), false},
      {"animation = 'nosuch.xml', w = 30, h = 20", TPoint(30, 20), TRect(5, 6, 35, 26), false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string name = "item" + std::to_string(n++);
    Describe("GameItem{ name = '" + name + "', x = 5, y = 6, " + c.keys + " }");
    GameItem* item = Item(name.c_str());
    EXPECT_EQ(item->GetBaseSize(), c.baseSize);
    EXPECT_EQ(item->GetInitialPosition(), TPoint(5, 6));
    EXPECT_EQ(item->GetRect(), c.rect);
    EXPECT_EQ(item->GetSprite() != nullptr, c.hasSprite);
    EXPECT_EQ(item->GetAnimatedSprite(), nullptr);
    EXPECT_EQ(item->GetColor(), TColor(1, 1, 1, 1));
  }
  EXPECT_TRUE(log_.Mentions("GameItem item4: graphics nosuch.png not found"));
  EXPECT_TRUE(log_.Mentions("GameItem item5: animation nosuch.xml not found"));
  // Without its picture the item is hit everywhere.
  for (const char* name : {"item4", "item5"}) EXPECT_TRUE(Item(name)->HitTest(TPoint(29, 19))) << name;
}

TEST_F(GameItemTest, HitTestsReadAlphaOrTheColour) {
  auto alpha = HalfClearPicture("alpha.png", 10, 10);
  HalfClearPicture("solid.png", 10, 10, false);
  struct TCase {
    const char* keys;
    bool unreadable;
    TPoint at;
    bool hit;
  };
  const TCase cases[] = {
      {"graphics = 'alpha.png'", false, TPoint(2, 2), true},
      {"graphics = 'alpha.png'", false, TPoint(8, 2), false},
      {"graphics = 'alpha.png'", false, TPoint(-1, 2), false},
      {"graphics = 'alpha.png'", false, TPoint(2, 10), false},
      // Pixels out of reach: the colour's alpha decides, as without an alpha channel.
      {"graphics = 'alpha.png'", true, TPoint(8, 2), true},
      {"graphics = 'alpha.png', color = {1, 1, 1, 0}", true, TPoint(2, 2), false},
      {"graphics = 'solid.png'", false, TPoint(8, 2), true},
      {"graphics = 'solid.png', color = {1, 1, 1, 0}", false, TPoint(2, 2), false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.unreadable ? " unreadable" : ""));
    alpha->readable = !c.unreadable;
    const std::string name = "item" + std::to_string(n++);
    Describe("GameItem{ name = '" + name + "', " + c.keys + " }");
    EXPECT_EQ(Item(name.c_str())->HitTest(c.at), c.hit);
  }
}

TEST_F(GameItemTest, TriggerItemsTestTheirRectangleUnlessFullyTransparent) {
  RunLua("function Clicked() table.insert(calls, 'click') return true end");
  struct TCase {
    const char* color;
    TPoint at;
    bool accepted;
  };
  const TCase cases[] = {
      {"{1, 1, 1, 0}", TPoint(-20, -20), true},  {"{1, 1, 1, 0}", TPoint(5, 5), true},
      {"{1, 1, 1, 0.5}", TPoint(-20, -20), false}, {"{1, 1, 1, 0.5}", TPoint(5, 5), true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.color) + " at " + std::to_string(c.at.x));
    const std::string name = "lever" + std::to_string(n++);
    Describe("GameItem{ name = '" + name + "', w = 10, h = 10, trigger = true, color = " + c.color +
             ", OnClick = Clicked }");
    EXPECT_EQ(Item(name.c_str())->OnMouseDown(c.at), c.accepted);
    EXPECT_EQ(TakeCalls().size(), c.accepted ? 1u : 0u);
  }
}

TEST_F(GameItemTest, AMoveDragCarriesTheParentAndKeepsTheItemInUse) {
  Describe("GameWindow{ name = 'field', Window{ name = 'tray', x = 100, y = 100, w = 200, h = 200,"
           "  GameItem{ name = 'crate', x = 10, y = 10, w = 50, h = 50, type = 2 } } }");
  RunLua("SetUsable('crate', true)");
  GameItem* crate = Item("crate");
  ASSERT_TRUE(crate->IsInUse());
  Press(130, 130);  // (20, 20) in the crate
  Move(135, 127);
  Move(140, 140);
  // The pointer keeps its place on the crate: 20, 20 in it, 10, 10 in the tray.
  EXPECT_EQ(root_->FindChildWindow("tray", -1)->GetRect(), TRect(110, 110, 310, 310));
  EXPECT_EQ(crate->GetRect(), TRect(10, 10, 60, 60));
  EXPECT_FALSE(crate->OnMouseUp(TPoint(20, 20)));
  EXPECT_TRUE(crate->IsInUse());
}

TEST_F(GameItemTest, RotateAndLeverReleasesEndTheUse) {
  for (int type : {kUsageRotate, kUsageLever}) {
    SCOPED_TRACE(type);
    GameItem item;
    item.SetUsageType(type);
    item.SetInUse(true);
    ASSERT_TRUE(item.IsInUse());
    EXPECT_TRUE(item.OnMouseUp(TPoint(0, 0)));
    EXPECT_FALSE(item.IsInUse());
  }
  // Also where the play field's release handler takes the release: the next move turns nothing.
  Describe("GameWindow{ name = 'field', OnMouseUp = function() table.insert(calls, 'field up') end,"
           "  GameItem{ name = 'dial', x = 100, y = 100, w = 100, h = 100, type = 3 },"
           "  GameItem{ name = 'lever', x = 300, y = 100, w = 100, h = 100, type = 4 } }");
  RunLua("SetRotatable('lever', { limitup = 10, limitdown = -10, torsion = 5 })");
  for (const char* name : {"dial", "lever"}) {
    SCOPED_TRACE(name);
    GameItem* item = Item(name);
    const TPoint at(item->GetRect().left, item->GetRect().top);
    RunLua(std::string("SetUsable('', false) SetUsable('") + name + "', true)");
    Press(at.x + 90, at.y + 50);
    Release(at.x + 90, at.y + 50);
    EXPECT_EQ(TakeCalls(), Calls{"field up"});
    EXPECT_FALSE(item->IsInUse());
    Move(at.x + 50, at.y + 90);
    EXPECT_EQ(item->GetAngle(), 0.0f);
    EXPECT_EQ(item->GetRotateSpeed(), 0.0f);
  }
  // Without a usage type an item cannot be used.
  GameItem plain;
  plain.SetInUse(true);
  EXPECT_FALSE(plain.IsInUse());
  EXPECT_FALSE(plain.OnMouseUp(TPoint(0, 0)));
}

// A press that ends without the item's own release (the window lost the focus, a dialog opened over
// it) runs the item's OnPressEnded alone, which tells a hold broken off from a drop; an item without one
// lets go as at a release away from it. A knob in use stops turning either way.
TEST_F(GameItemTest, APressEndedWithoutItsReleaseRunsOnPressEndedAlone) {
  const auto item = [](const std::string& name, int x, bool hearsEnd) {
    return "GameItem{ name = '" + name + "', x = " + std::to_string(x) +
           ", y = 100, w = 50, h = 50, OnClick = function() return true end,"
           " OnMouseUp = function() table.insert(calls, '" + name + " up') end" +
           (hearsEnd ? ", OnPressEnded = function() table.insert(calls, '" + name + " ended') end" : "") + " },";
  };
  Describe("GameWindow{ name = 'field',"
           "  OnMouseUp = function() table.insert(calls, 'field up:' .. gGameWindow.OnMouseUp) end," +
           item("key", 100, true) + item("plain", 200, false) + " }");
  struct TEnder {
    const char* what;
    std::function<void()> end;
    std::function<void()> after;
  };
  const TEnder enders[] = {
      {"a loss of focus", [this] { manager_.HandleEvent(Event(kEventActivate, 0, 0, 0)); }, [] {}},
      {"a dialog", [this] { RunLua("PushModal('pause')"); }, [this] { RunLua("DoPopModal('pause')"); }},
  };
  for (const TEnder& ender : enders) {
    for (const auto& [x, calls] : {std::pair<int, Calls>{125, {"key ended"}}, {225, {"plain up", "field up:plain"}}}) {
      SCOPED_TRACE(std::string(ender.what) + " at " + std::to_string(x));
      Press(x, 125);
      ASSERT_NE(manager_.GetPressHolder(), nullptr);
      ender.end();
      EXPECT_EQ(TakeCalls(), calls);
      ender.after();
      // The release that comes later belongs to no press: the field, where it lands, names no item.
      Release(x + 300, 125);
      EXPECT_EQ(TakeCalls(), Calls{"field up:"});
    }
  }
  Describe("GameItem{ name = 'knob', w = 100, h = 100, type = 3,"
           "  OnPressEnded = function() table.insert(calls, 'knob ended') end }");
  GameItem* knob = Item("knob");
  knob->SetInUse(true);
  knob->OnPressEnded();
  EXPECT_FALSE(knob->IsInUse());
  EXPECT_EQ(TakeCalls(), Calls{"knob ended"});
}

TEST_F(GameItemTest, ARotateDragPastZeroDownwardsGivesJustBelowAFullTurn) {
  Describe("GameItem{ name = 'dial', w = 100, h = 100, type = 3 }");
  GameItem* dial = Item("dial");
  dial->SetInUse(true);
  dial->OnMouseDown(TPoint(100, 50));
  dial->OnMouseMove(TPoint(100, 45));
  EXPECT_GT(dial->GetAngle(), 350.0f);
  EXPECT_LT(dial->GetAngle(), 360.0f);
  // Back again turns it to 0 (within rounding) and then upwards.
  dial->OnMouseMove(TPoint(100, 50));
  dial->OnMouseMove(TPoint(100, 55));
  EXPECT_GT(dial->GetAngle(), 0.0f);
  EXPECT_LT(dial->GetAngle(), 10.0f);
}

TEST_F(GameItemTest, ADragStraightThroughTheCentreTurnsNothing) {
  // On a 6 x 6 item the unit vectors from the centre to (6, 6) and to (0, 0) have a dot product of
  // -1.0000001 after rounding, where the arc cosine has no value.
  for (int type : {kUsageRotate, kUsageLever}) {
    SCOPED_TRACE(type);
    Describe("GameItem{ name = 'knob" + std::to_string(type) + "', w = 6, h = 6, type = " + std::to_string(type) +
             " }");
    GameItem* knob = Item(("knob" + std::to_string(type)).c_str());
    GameItemRotation rotation = knob->GetRotationParams();
    rotation.limitUp = 10;
    rotation.limitDown = -10;
    rotation.torsion = 1;
    knob->SetRotationParams(rotation);
    knob->SetAngle(30);
    knob->SetInUse(true);
    knob->OnMouseDown(TPoint(6, 6));
    knob->OnMouseMove(TPoint(0, 0));
    EXPECT_NEAR(knob->GetAngle(), 30.0f, 1e-3f);
    EXPECT_EQ(knob->GetRotateSpeed(), 0.0f);
  }
}

TEST_F(GameItemTest, ALeverDragHoldsTheSpeedAtItsLimitsAndItRelaxesPerDraw) {
  Describe("GameWindow{ name = 'field', GameItem{ name = 'lever', w = 100, h = 100, type = 4 } }");
  RunLua("SetUsable('lever', true) SetRotatable('lever', { limitup = 5, limitdown = -3, torsion = 1000, "
         "acceleration = 2 })");
  GameItem* lever = Item("lever");
  lever->OnMouseDown(TPoint(100, 50));
  lever->OnMouseMove(TPoint(100, 45));
  EXPECT_EQ(lever->GetRotateSpeed(), -3.0f);
  lever->OnMouseMove(TPoint(100, 50));
  lever->OnMouseMove(TPoint(100, 60));
  EXPECT_EQ(lever->GetRotateSpeed(), 5.0f);
  const GameItemRotation rotation = lever->GetRotationParams();
  EXPECT_EQ(rotation.acceleration, 2.0f);
  EXPECT_EQ(rotation.torsion, 1000.0f);

  // Each draw: the speed moves toward rest by acceleration x seconds, then turns the lever.
  lever->SetAngle(10);
  lever->SetRotateSpeed(4);
  shell_.timer = 0;
  lever->RelaxLever();  // measured from time 0: no time has passed
  EXPECT_EQ(lever->GetRotateSpeed(), 4.0f);
  EXPECT_EQ(lever->GetAngle(), 14.0f);
  shell_.timer = 500;
  lever->RelaxLever();
  EXPECT_EQ(lever->GetRotateSpeed(), 3.0f);
  EXPECT_EQ(lever->GetAngle(), 17.0f);
  shell_.timer = 5000;
  lever->RelaxLever();
  EXPECT_EQ(lever->GetRotateSpeed(), 0.0f);
  EXPECT_EQ(lever->GetAngle(), 17.0f);
}

TEST_F(GameItemTest, ALeverSpeedThatIsNotFiniteRests) {
  Describe("GameWindow{ name = 'field', GameItem{ name = 'lever', w = 100, h = 100, type = 4 } }");
  RunLua("SetUsable('lever', true) SetRotatable('lever', { limitup = 5, limitdown = -3, torsion = 1e300 })");
  GameItem* lever = Item("lever");
  lever->SetAngle(10);
  lever->OnMouseDown(TPoint(100, 50));
  // A step that sweeps nothing: 0 times an infinite torsion.
  lever->OnMouseMove(TPoint(100, 50));
  EXPECT_TRUE(std::isfinite(lever->GetRotateSpeed()));
  RunLua("SetRotateSpeed('lever', 1e39)");
  EXPECT_EQ(lever->GetRotateSpeed(), 0.0f);
  lever->RelaxLever();
  EXPECT_EQ(lever->GetAngle(), 10.0f);
  EXPECT_TRUE(log_.Mentions("the lever's speed is not finite"));
}

TEST_F(GameItemTest, AnglesWrapIntoOneTurn) {
  const float huge = std::numeric_limits<float>::max();
  const float infinity = std::numeric_limits<float>::infinity();
  struct TCase {
    float degrees;
    float stored;
  };
  const TCase cases[] = {
      {0, 0},       {-30, 330},      {725, 5},     {360, 360},     {720, 360},    {-720, 0},
      {-360, 0},    {359.5f, 359.5f}, {-725, 355}, {1e9f, 280},    {-1e9f, 80},   {infinity, 0},
      {-infinity, 0}, {std::nanf(""), 0},
  };
  GameItem item;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.degrees);
    item.SetAngle(c.degrees);
    EXPECT_EQ(item.GetAngle(), c.stored);
  }
  item.SetAngle(huge);
  EXPECT_GE(item.GetAngle(), 0.0f);
  EXPECT_LE(item.GetAngle(), 360.0f);
  EXPECT_TRUE(log_.Mentions("SetAngle given inf; the angle becomes 0"));
}

TEST_F(GameItemTest, ScriptTablesReplaceHandlersAndRestartTheShaderClock) {
  RunLua("function Named(name) return function() table.insert(calls, name) return true end end");
  shell_.timer = 100;
  Describe("GameItem{ name = 'gem', w = 10, h = 10, OnClick = Named('click'), OnUse = Named('use') }");
  GameItem* gem = Item("gem");
  EXPECT_EQ(gem->GetShaderClockStart(), 100u);
  auto set = [&](const char* table, auto apply) {
    auto value = Lua(table);
    value->Push(script_.GetLuaState());
    TLuaTable wrapped(script_.GetLuaState());
    apply(wrapped);
  };
  set("{ OnClick = Named('new click'), OnUse = Named('new use'), OnVertex = Named('vertex') }",
      [&](TLuaTable& t) { gem->SetEvents(t); });
  gem->OnMouseDown(TPoint(1, 1));
  gem->Handler(kOnUse).Fire();
  gem->Handler(kOnVertex).Fire();
  EXPECT_EQ(TakeCalls(), (Calls{"new click", "use", "vertex"}));

  // The shader clock restarts at the timer's time only where a drawing handler comes and the clock is
  // not kept.
  struct TStep {
    const char* table;
    int keepClock;  // -1: SetEvents
    bool drawHandlerSet;
    unsigned clockStart;
  };
  const TStep steps[] = {
      {"{ OnClick = Named('click') }", -1, false, 100}, {"{ OnDraw = Named('draw') }", 1, true, 100},
      {"{ OnDraw = Named('draw') }", 0, true, 400},     {"{}", 0, false, 400},
      {"{ OnDraw = Named('draw') }", -1, true, 600},    {"{ OnMouseUp = Named('up') }", -1, true, 600},
  };
  unsigned timer = 100;
  for (const TStep& step : steps) {
    SCOPED_TRACE(std::string(step.table) + " keepClock " + std::to_string(step.keepClock));
    timer += 100;
    shell_.timer = static_cast<int>(timer);
    set(step.table, [&](TLuaTable& t) {
      if (step.keepClock < 0) {
        gem->SetEvents(t);
      } else {
        gem->SetShaderHandler(t, step.keepClock != 0);
      }
    });
    EXPECT_EQ(gem->Handler(kOnDraw).IsSet(), step.drawHandlerSet);
    EXPECT_EQ(gem->GetShaderClockStart(), step.clockStart);
  }
  set("{ OnVertex = Named('corners') }", [&](TLuaTable& t) { gem->SetVertexHandler(t); });
  gem->Handler(kOnVertex).Fire();
  EXPECT_EQ(TakeCalls(), (Calls{"corners"}));
  set("{}", [&](TLuaTable& t) { gem->SetVertexHandler(t); });
  EXPECT_FALSE(gem->Handler(kOnVertex).IsSet());

  EXPECT_EQ(gem->GetEffectHolder(), nullptr);
  gem->EnsureEffectHolder();
  const std::shared_ptr<TSprite> holder = gem->GetEffectHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetLayer(), 0);
  EXPECT_EQ(holder->GetTexture(), nullptr);
  gem->EnsureEffectHolder();
  EXPECT_EQ(gem->GetEffectHolder(), holder);
}

}  // namespace
}  // namespace TS50
