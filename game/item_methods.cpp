// The item methods of the play field: what the Lua globals bound to it do.
#include <cmath>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/graphics2d/sprite.h"
#include "core/render/texture.h"
#include "game/game_item.h"
#include "game/game_window.h"

namespace TS50 {

// The -1 searches the whole tree below the play field, not only its direct children.
TWindow* TGameWindow::FindWindow(const TString& name) { return FindChildWindow(name, -1); }

// Null both when no window has the name and when the one found is not a GameItem, so callers test
// one pointer for both cases.
GameItem* TGameWindow::FindItem(const TString& name) { return WindowCast<GameItem>(FindWindow(name)); }

void TGameWindow::SetUsable(const TString& name, bool usable) {
  // One item at most is in use: another stays refused until the use ends.
  if (usable && !name.IsEmpty() && !itemInUse_.IsEmpty()) return;
  TString target = name;
  // An empty name stands for the item in use and ends that use whatever usable says: with "key" in
  // use, SetUsable("", true) releases "key" and leaves itemInUse_ empty.
  if (target.IsEmpty()) {
    if (itemInUse_.IsEmpty()) return;
    target = itemInUse_;
    usable = false;
  }
  if (GameItem* item = FindItem(target)) item->SetInUse(usable);
  itemInUse_ = usable ? target : TString();
}

// Looks up any window, not just a GameItem, as do SetDepth, SetInFront and SetSize.
void TGameWindow::MovePosition(const TString& name, int x, int y) {
  if (TWindow* window = FindWindow(name)) window->MoveTo(x, y);
}

void TGameWindow::SetDepth(const TString& name, int order) {
  if (TWindow* window = FindWindow(name)) window->Reorder(order, nullptr);
}

void TGameWindow::SetInFront(const TString& a, const TString& b) {
  TWindow* front = FindWindow(a);
  TWindow* behind = FindWindow(b);
  if (front != nullptr && behind != nullptr) front->PutInFrontOf(behind);
}

// An unknown key and a missing item both give 0, which a script cannot tell from a real 0.
double TGameWindow::GetProperty(const TString& name, const TString& key) {
  GameItem* item = FindItem(name);
  if (item == nullptr) return 0;
  const TRect& rect = item->GetRect();
  if (key == "pos_x") return rect.left;
  if (key == "pos_y") return rect.top;
  if (key == "width") return item->GetWidth();
  if (key == "height") return item->GetHeight();
  if (key == "init_pos_x") return item->GetInitialPosition().x;
  if (key == "init_pos_y") return item->GetInitialPosition().y;
  if (key == "angle") return item->GetAngle();
  if (key == "rotate_speed") return item->GetRotateSpeed();
  return 0;
}

TString TGameWindow::GetTexture(const TString& name) {
  GameItem* item = FindItem(name);
  std::shared_ptr<TSprite> sprite = item != nullptr ? item->GetSprite() : nullptr;
  // The item, its sprite and the texture may each be missing; null is carried down the chain and
  // ends as an empty name.
  std::shared_ptr<TTexture> texture = sprite ? sprite->GetTexture() : nullptr;
  return texture ? texture->GetName() : TString();
}

void TGameWindow::SetAngle(const TString& name, float degrees) {
  if (GameItem* item = FindItem(name)) item->SetAngle(degrees);
}

void TGameWindow::SetScale(const TString& name, float x, float y) {
  GameItem* item = FindItem(name);
  if (item == nullptr) return;
  item->SetScale(x, y);
  const TPoint base = item->GetBaseSize();
  // Computed from the base size, not the current one: a base width of 101 at 0.5 gives 50.5,
  // floored to 50, whatever width the item has now.
  item->SetSize(LuaNumberToInt(std::floor(static_cast<double>(base.x) * x)),
                LuaNumberToInt(std::floor(static_cast<double>(base.y) * y)));
}

void TGameWindow::SetSize(const TString& name, int width, int height) {
  TWindow* window = FindWindow(name);
  if (window == nullptr) return;
  // A negative width or height keeps the current one: (-1, 40) on a 100 x 30 window gives 100 x
  // 40.
  window->SetSize(width < 0 ? window->GetWidth() : width, height < 0 ? window->GetHeight() : height);
}

void TGameWindow::SetRotateSpeed(const TString& name, float speed) {
  if (GameItem* item = FindItem(name)) item->SetRotateSpeed(speed);
}

void TGameWindow::SetUsageType(const TString& name, int usageType) {
  if (GameItem* item = FindItem(name)) item->SetUsageType(usageType);
}

void TGameWindow::SetRotatable(const TString& name, TLuaTable* table) {
  GameItem* item = FindItem(name);
  if (item == nullptr || table == nullptr) return;
  // Starting from the current parameters keeps any other field of the record; the four below are
  // overwritten even when the table lacks the key, then with 0.
  GameItemRotation rotation = item->GetRotationParams();
  rotation.limitUp = LuaNumberToFloat(table->GetNumber("limitup", 0));
  rotation.limitDown = LuaNumberToFloat(table->GetNumber("limitdown", 0));
  rotation.acceleration = LuaNumberToFloat(table->GetNumber("acceleration", 0));
  rotation.torsion = LuaNumberToFloat(table->GetNumber("torsion", 0));
  item->SetRotationParams(rotation);
}

}  // namespace TS50
