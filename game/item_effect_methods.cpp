// The effect methods of the play field: the scripts start effect sprites on items, make them follow a
// window or the cursor, show, hide, script and remove them, by the id "StrikeGFX" gave.
#include <lua.hpp>

#include <memory>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/graphics2d/sprite.h"
#include "core/window/window_anim.h"
#include "game/fx_sprite.h"
#include "game/fx_sprite_task.h"
#include "game/game_item.h"
#include "game/game_window.h"

namespace TS50 {
namespace {

// The next effect's id: counted over the whole run, across play fields, so an id is never reused.
int gEffectCounter = 1;

float NumberAt(const TLuaTable& table, int index) { return LuaNumberToFloat(table.GetNumberAt(index, 0)); }

}  // namespace

int TGameWindow::StrikeGFX(const TString& spec, TLuaTable* table) {
  // The effect's script runs in a state of its own, which counts nested native calls afresh.
  if (!HasRoomForAnotherLuaState("an effect")) return 0;
  // Anything but a table (none given, say) counts as a table with no fields.
  if (table != nullptr && table->GetType() != LUA_TTABLE) table = nullptr;
  GameEffectEntry entry;
  entry.id = gEffectCounter++;
  const TString texture = table != nullptr ? table->GetString("texture", TString()) : TString();
  // Later effects get higher layers, so they draw in front under a shared holder.
  entry.effect = CreateFxSprite(gEffectCounter, spec, texture);
  const TString itemName = table != nullptr ? table->GetString("window", TString()) : TString();
  // No name means no item, not the first window that has none.
  GameItem* item = itemName.IsEmpty() ? nullptr : FindItem(itemName);
  if (item != nullptr) {
    const float x = LuaNumberToFloat(table->GetNumber("x", 0));
    const float y = LuaNumberToFloat(table->GetNumber("y", 0));
    if (const std::unique_ptr<TLuaTable> rect{table->GetTable("rect")}) {
      entry.effect->SetEmitterRect(TVec2(NumberAt(*rect, 1), NumberAt(*rect, 2)),
                                   TVec2(NumberAt(*rect, 3), NumberAt(*rect, 4)));
    }
    if (const std::unique_ptr<TLuaTable> user{table->GetTable("user")}) {
      entry.effect->SetUserParams(
          TVec4(NumberAt(*user, 1), NumberAt(*user, 2), NumberAt(*user, 3), NumberAt(*user, 4)));
    }
    // (x, y) is given on the play field; the effect is drawn under the item.
    const TRect& rect = item->GetRect();
    entry.effect->SetPosition(TVec2(x - static_cast<float>(rect.left), y - static_cast<float>(rect.top)));
    TWindowAnim* animation = GetAnimTask();
    TFxSpriteAnimTask* task = TFxSpriteAnimTask::GetInstance();
    if (animation != nullptr && task != nullptr) task->UseClock(animation->GetClock());
    item->EnsureEffectHolder();
    item->GetEffectHolder()->AddChild(entry.effect);
    entry.holder = item;
  }
  effects_.push_back(std::move(entry));
  return effects_.back().id;
}

void TGameWindow::AttachGFX(int id, const TString& target, bool originOnly, float x, float y) {
  GameEffectEntry* entry = FindEffect(id);
  if (entry == nullptr) return;
  if (target.IsEmpty()) {
    entry->follow = false;
    return;
  }
  // Each target keeps the other's flag: the cursor, applied last, wins while both are set.
  if (target == "cursor") {
    entry->followCursor = true;
  } else {
    TWindow* window = FindWindow(target);
    if (window == nullptr) return;
    entry->followItem = true;
    entry->item = window;
  }
  entry->follow = true;
  entry->moveOriginOnly = originOnly;
  entry->offsetX = x;
  entry->offsetY = y;
  entry->effect->SetPosition(TVec2(0.0f, 0.0f));
}

void TGameWindow::EnableGFX(int id, bool enable) {
  GameEffectEntry* entry = FindEffect(id);
  if (entry == nullptr) return;
  entry->enabled = enable;
  entry->effect->SetVisible(enable);
}

void TGameWindow::RemoveGFX(int id) {
  GameEffectEntry* entry = FindEffect(id);
  if (entry == nullptr) return;
  // The effects' task takes it out of its item at its next tick.
  entry->effect->Finish();
  effects_.erase(effects_.begin() + (entry - effects_.data()));
}

void TGameWindow::ScriptGFX(int id, const TString& text) {
  if (!HasRoomForAnotherLuaState("an effect's script")) return;
  for (GameEffectEntry& entry : effects_) {
    if (entry.id == id) entry.effect->RunScript(text);
  }
}

}  // namespace TS50
