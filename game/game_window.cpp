/*
 * Turns the play field's item events into script calls: an item puts itself in eventItems_ and
 * calls the matching operation, and FireItemEvent passes its name and the event on to Lua. Init
 * has to come first, since it fetches the table the names are written to; PostChildrenInit then
 * makes the field known to its items. The records are raw pointers, so a list of live fields is
 * kept through which a dying window is cleared from them.
 */
#include "game/game_window.h"

#include <algorithm>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/window/modal_window.h"
#include "core/window/window_script.h"
#include "game/game_item.h"
#include "game/game_script.h"
#include "game/game_window_visitors.h"

namespace TS50 {
namespace {

// The play fields alive now, so that a dying window can be dropped from their records.
std::vector<TGameWindow*>& LivePlayFields() {
  static std::vector<TGameWindow*> fields;
  return fields;
}

}  // namespace

TGameWindow::TGameWindow() {
  LivePlayFields().push_back(this);
  effects_.reserve(32);
}

TGameWindow::~TGameWindow() {
  std::erase(LivePlayFields(), this);
  if (TWindowScript* script = GetGameScript()) UnbindItemMethods(script->GetLuaState(), this);
}

void TGameWindow::ForgetWindowInPlayFields(const TWindow* window) {
  for (TGameWindow* field : LivePlayFields()) {
    // The records are taken by address so that a match is nulled in the field itself, not in a
    // copy.
    for (GameItem** record : {&field->eventItems_.clickedItem, &field->eventItems_.releasedItem,
                              &field->eventItems_.enteredItem, &field->eventItems_.leftItem,
                              &field->eventItems_.hoveredItem}) {
      if (*record == window) *record = nullptr;
    }
    field->ForgetFollowedWindow(window);
  }
}

void TGameWindow::Init(TWindowStyle& style) {
  TWindowScript* script = GetGameScript();
  if (script != nullptr) BindItemMethods(script->GetLuaState(), this);
  ScheduleAnimation(16, 1);
  if (TModalWindow* modal = GetParentModal()) modal->SetDefaultFocus(this);
  TWindow::Init(style);
  InitHandlers(style);
  windowTable_.reset(script != nullptr ? script->GetGlobalTable("gGameWindow") : nullptr);
  if (!windowTable_) {
    DebugLog(TString::Format("TGameWindow %s: gGameWindow is not a table; its handlers are not told item names",
                             GetName()));
  }
  // Comes after the base Init so that the description's position and size do not win.
  CoverGameScreen();
}

void TGameWindow::CoverGameScreen() {
  MoveTo(0, 0);
  SetSize(kWidth, kHeight);
}

void TGameWindow::PostChildrenInit(TWindowStyle& style) {
  TWindow::PostChildrenInit(style);
  // The layout's second pass takes a position still at 0 from the description again.
  CoverGameScreen();
  SetGameWindow visitor(this);
  WalkChildren(visitor, false);
}

bool TGameWindow::FireItemEvent(GameItem*& record, ScriptHandler handler) {
  // A null record gives an empty name, which overwrites the one left in the table by the previous
  // event.
  const TString name = record != nullptr ? record->GetName() : TString();
  if (windowTable_) windowTable_->SetString(kScriptHandlerKeys[handler], name);
  const bool result = Handler(handler).Fire();
  // The record is a reference to the member, so a later event on the window itself does not report
  // this item again.
  record = nullptr;
  return result;
}

bool TGameWindow::OnMouseDown(const TPoint&) { return FireItemEvent(eventItems_.clickedItem, kOnClick); }
bool TGameWindow::OnMouseUp(const TPoint&) { return FireItemEvent(eventItems_.releasedItem, kOnMouseUp); }
bool TGameWindow::OnItemEnter() { return FireItemEvent(eventItems_.enteredItem, kOnMouseEnter); }
bool TGameWindow::OnMouseLeave() { return FireItemEvent(eventItems_.leftItem, kOnMouseLeave); }
bool TGameWindow::OnItemOver(const TPoint&) { return FireItemEvent(eventItems_.hoveredItem, kOnMouseOver); }

bool TGameWindow::OnMouseMove(const TPoint&) {
  RunPointerPasses();
  return false;
}

// Two full walks, so that when the pointer passes from one item to another the leave comes before
// the enter, whatever the order of the children.
void TGameWindow::RunPointerPasses() {
  OnChildLeave leave;
  WalkChildren(leave, false);
  OnChildEnter enter;
  WalkChildren(enter, false);
}

}  // namespace TS50
