// The play field built from a Lua description: its place, its items, and the way a click reaches the
// field's handler and the item's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/destroyed_windows.h"
#include "tests/game/play_field_fixture.h"

namespace TS50 {
namespace {

using Calls = std::vector<std::string>;

class GameWindowTest : public PlayFieldTest {
 protected:
  // A field described somewhere else than its place, with the item "key" at 100, 100 (50 x 50) and a
  // plain window holding the item "chest" at 300, 300. The handlers record the name the field was
  // told, and answer fieldResult and keyResult.
  GameWindowTest() {
    Describe(
        "GameWindow{ name = 'field', x = 30, y = 40, w = 10, h = 10,"
        "  OnClick = function() table.insert(calls, 'field:' .. gGameWindow.OnClick) return fieldResult end,"
        "  OnMouseUp = function() table.insert(calls, 'field up:' .. gGameWindow.OnMouseUp) end,"
        "  GameItem{ name = 'key', x = 100, y = 100, w = 50, h = 50,"
        "    OnClick = function() table.insert(calls, 'key') return keyResult end,"
        "    OnUse = function() table.insert(calls, 'key use') end,"
        "    OnMouseUp = function() table.insert(calls, 'key up') end },"
        "  Window{ name = 'shelf', x = 250, y = 250, w = 200, h = 200,"
        "    GameItem{ name = 'chest', x = 50, y = 50, w = 40, h = 40 } } }");
  }
};

TEST_F(GameWindowTest, TheFieldCoversTheGameScreenAndItsItemsKnowIt) {
  TGameWindow* field = Field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetRect(), TRect(0, 0, 1024, 768));
  EXPECT_EQ(Item("key")->GetGameWindow(), field);
  EXPECT_EQ(Item("chest")->GetGameWindow(), field);
  EXPECT_EQ(Item("key")->GetRect(), TRect(100, 100, 150, 150));
  EXPECT_EQ(root_->GetDefaultFocus(), field);
  ASSERT_NE(field->GetAnimTask(), nullptr);
  EXPECT_TRUE(field->OnAnimate());
}

TEST_F(GameWindowTest, AClickTellsTheFieldThenTheItemAndFallsThroughWhenUnhandled) {
  struct TCase {
    const char* results;  // Lua assignments
    TPoint at;
    Calls calls;
  };
  const TCase cases[] = {
      {"fieldResult = nil keyResult = nil", TPoint(10, 10), {"field:"}},
      {"fieldResult = nil keyResult = nil", TPoint(120, 120), {"field:key", "key", "field:"}},
      {"fieldResult = nil keyResult = true", TPoint(120, 120), {"field:key", "key"}},
      {"fieldResult = true keyResult = nil", TPoint(120, 120), {"field:key"}},
      {"fieldResult = nil keyResult = nil", TPoint(320, 320), {"field:chest", "field:"}},
  };
  // First with no main script, then with one waiting for messages, as the running game's does: the
  // handlers then run inside its wait, and their answers count all the same.
  for (const bool mainScriptWaits : {false, true}) {
    if (mainScriptWaits) {
      RunMain("while true do WaitForMessage() end");
      ASSERT_TRUE(script_.IsYielded());
    }
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.results) + " at " + std::to_string(c.at.x) + (mainScriptWaits ? ", waiting" : ""));
      RunLua(c.results);
      Press(c.at.x, c.at.y);
      EXPECT_EQ(TakeCalls(), c.calls);
      const GameWindowEventItems& records = Field()->GetEventItems();
      EXPECT_EQ(records.clickedItem, nullptr);
      // Each press is let go before the next, as a mouse does: a press whose release never came would be
      // let go by the next one first.
      Release(c.at.x, c.at.y);
      TakeCalls();
    }
    // A release: the item's own handler first, then the field's with the item's name, which handles it
    // (only OnClick answers with its result).
    Release(120, 120);
    EXPECT_EQ(TakeCalls(), (Calls{"key up", "field up:key"}));
  }
  EXPECT_TRUE(script_.IsYielded());
}

TEST_F(GameWindowTest, RightClicksAreNotHandled) {
  TGameWindow* field = Field();
  for (TPoint at : {TPoint(10, 10), TPoint(120, 120)}) {
    EXPECT_FALSE(field->DispatchEvent(Event(kEventOtherButton, at.x, at.y, kRightButtonDown), true));
  }
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(GameWindowTest, AnItemInUseFiresOnUseInsteadOfOnClick) {
  GameItem* key = Item("key");
  key->SetUsageType(kUsageRotate);
  RunLua("SetUsable('key', true)");
  ASSERT_TRUE(key->IsInUse());
  // In use, a press skips the hit test (even outside the item) and is never handled by the item.
  EXPECT_FALSE(key->OnMouseDown(TPoint(-5, -5)));
  EXPECT_EQ(TakeCalls(), (Calls{"field:key", "key use"}));
}

TEST_F(GameWindowTest, WithoutAGameWindowTableTheNamesAreDroppedAndTheHandlersStillRun) {
  RunLua("gGameWindow = nil");
  Describe("GameWindow{ name = 'other', OnClick = function() table.insert(calls, 'other') end,"
           "  GameItem{ name = 'coin', x = 10, y = 10, w = 20, h = 20 } }");
  EXPECT_TRUE(log_.Mentions("gGameWindow is not a table"));
  TGameWindow* other = Field("other");
  ASSERT_EQ(other->GetWindowTable(), nullptr);
  Item("coin")->OnMouseDown(TPoint(5, 5));
  EXPECT_EQ(TakeCalls(), (Calls{"other"}));
}

TEST_F(GameWindowTest, AnItemWithoutAFieldStillFiresItsOwnHandlers) {
  Describe("GameItem{ name = 'loose', w = 20, h = 20, OnClick = function() table.insert(calls, 'loose') return 1 end }");
  GameItem* loose = Item("loose");
  EXPECT_EQ(loose->GetGameWindow(), nullptr);
  EXPECT_TRUE(loose->OnMouseDown(TPoint(5, 5)));
  EXPECT_EQ(TakeCalls(), (Calls{"loose"}));
}

// A dialog an item's click opens keeps the focus it gives its field, set after the dialog is built or
// by an entry among its children: neither the press that opened it (which goes on behind, the click
// waiting for the dialog) nor that press's release takes it.
TEST_F(GameWindowTest, ADialogOpenedByAnItemKeepsTheFocusItSets) {
  RunMain("while true do WaitForMessage() end");
  Describe("GameWindow{ name = 'desk', GameItem{ name = 'box', x = 600, y = 600, w = 50, h = 50,"
           "  OnClick = function() OpenCode() return true end } }");
  for (const char* setFocus : {"MakeDialog { TextEdit { name = 'code', w = 100, h = 20 } } SetFocus('code')",
                               "MakeDialog { TextEdit { name = 'code', w = 100, h = 20 }, function() SetFocus('code') end }"}) {
    SCOPED_TRACE(setFocus);
    RunLua(std::string("OpenCode = function() local id = PushModal('code dialog') ") + setFocus +
           " WaitForCloseMessage(id) end");
    Press(620, 620);
    TModalWindow* dialog = manager_.GetTopModal();
    ASSERT_NE(dialog, root_);
    TWindow* code = dialog->FindChildWindow("code", -1);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(manager_.GetFocus(), code);
    Release(620, 620);
    EXPECT_EQ(manager_.GetFocus(), code);
    manager_.DoPopModal(dialog->GetId());
    manager_.DestroyPendingWindows();
    manager_.ProcessMessages();
  }
}

TEST_F(GameWindowTest, TheGamesListenerDropsADyingItemFromTheFieldsRecords) {
  GameItem* key = Item("key");
  Field()->GetEventItems().hoveredItem = key;
  Field()->GetEventItems().clickedItem = Item("chest");
  manager_.AddDestroyedListener(&ForgetDestroyedWindow);
  Field()->RemoveChild(key);
  manager_.SafeDestroyWindow(key);
  manager_.DestroyPendingWindows();
  manager_.RemoveDestroyedListener(&ForgetDestroyedWindow);
  EXPECT_EQ(Field()->GetEventItems().hoveredItem, nullptr);
  EXPECT_EQ(Field()->GetEventItems().clickedItem, Item("chest"));
}

}  // namespace
}  // namespace TS50
