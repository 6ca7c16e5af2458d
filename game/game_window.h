// The play field: a 1024 x 768 window of type "GameWindow" whose children are the scene's items. It
// turns its items' pointer events into calls of its own Lua handlers, telling them the item's name
// through the script table "gGameWindow"; it keeps the name of the item in use; and each time it is
// initialised it binds the item methods as Lua globals to itself. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "core/window/window.h"
#include "game/scriptable.h"

struct lua_State;

namespace TS50 {

class GameItem;
class TFxSprite;
class TLuaTable;

// The items that are telling the play field about an event; each is set just before the item calls the
// matching operation, which reads it and sets it back to null.
struct GameWindowEventItems {
  GameItem* clickedItem = nullptr;
  GameItem* releasedItem = nullptr;
  GameItem* enteredItem = nullptr;
  GameItem* leftItem = nullptr;
  GameItem* hoveredItem = nullptr;
};

// One effect sprite the scripts started on the play field ("StrikeGFX"), addressed by its id.
struct GameEffectEntry {
  bool follow = false;          // moved every frame by PostDraw
  bool followItem = false;      // to the window in `item`
  bool followCursor = false;    // to the mouse; applied after the window, so it wins
  bool moveOriginOnly = false;  // following moves the particles' origin, not the sprite
  float offsetX = 0.0f;         // added to the followed position
  float offsetY = 0.0f;
  std::shared_ptr<TFxSprite> effect;
  int id = 0;
  TWindow* item = nullptr;  // not owned; cleared when that window is destroyed
  bool enabled = true;      // the last EnableGFX
  // The item the effect is drawn under, in whose coordinates it is placed; not owned, cleared likewise.
  TWindow* holder = nullptr;
};

class TGameWindow : public TWindow, public Scriptable {
 public:
  TS50_CREATABLE_WINDOW_KIND(TGameWindow, TWindow)

  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

  TGameWindow();
  // Rebinds those item methods still bound to this window to functions that find nothing.
  ~TGameWindow() override;

  // Binds the item methods to this window, keeps its animation task running every 16 ms, becomes its
  // modal's default focus, reads the base keys and the handlers, fetches "gGameWindow" (logged once
  // when it is not a table: the handlers are then not told item names) and covers 0, 0, 1024, 768.
  void Init(TWindowStyle& style) override;
  // Tells every item below the window (not inside another item) that this is its play field.
  void PostChildrenInit(TWindowStyle& style) override;
  bool OnAnimate() override { return true; }
  // After the items have drawn: drops the finished effects, then moves those that follow a window or
  // the cursor. A followed window that was destroyed leaves its effects where they were last put.
  void PostDraw() override;

  // The five event operations: "gGameWindow"[key] = the recorded item's name ("" when the event
  // reached the window itself), then the window's handler of that key fires; its result is returned.
  // Keys: OnClick, OnMouseUp, OnMouseEnter (OnItemEnter), OnMouseLeave, OnMouseOver (OnItemOver).
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseLeave() override;
  virtual bool OnItemEnter();
  virtual bool OnItemOver(const TPoint& point);
  // The leave pass, then the enter pass over the items; false, so the event goes on behind.
  bool OnMouseMove(const TPoint& point) override;
  // The leave pass, then the enter pass: they follow every pointer move, whichever window took it.
  void RunPointerPasses();
  bool OnMouseHover(const TPoint& point) override { return OnMouseMove(point); }

  GameWindowEventItems& GetEventItems() { return eventItems_; }
  const TString& GetItemInUse() const { return itemInUse_; }
  TLuaTable* GetWindowTable() const { return windowTable_.get(); }
  const std::vector<GameEffectEntry>& GetEffects() const { return effects_; }

  // A window is being destroyed: every play field drops the records that name it.
  static void ForgetWindowInPlayFields(const TWindow* window);

  // ---- the item methods (Lua globals bound to the window made last; names are searched from this
  // window down). A name that matches nothing makes each do nothing and give 0 or "". ----
  // Makes the named item the item in use (when none is), or ends the use (false, or an empty name).
  void SetUsable(const TString& name, bool usable);
  TString GetUsable() { return itemInUse_; }
  void ClearEvents() { eventItems_ = GameWindowEventItems(); }
  void MovePosition(const TString& name, int x, int y);
  // TWindowReorder codes 0 to 3 among the window's siblings.
  void SetDepth(const TString& name, int order);
  // Window a directly in front of window b (to the back of its siblings when b is not one of them).
  void SetInFront(const TString& a, const TString& b);
  // Starts an effect sprite on the effect file and returns its id (counted over the whole run, never reused).
  // The table: "texture", "window" (the item it is drawn under), "x", "y" (play-field coordinates),
  // "rect" {x1, y1, x2, y2} and "user" {a, b, c, d} for the effect's script. Without such an item the
  // effect is kept all the same, with no parent.
  int StrikeGFX(const TString& spec, TLuaTable* table);
  // Makes the effect follow "cursor" or the window of that name, at the offset, moving the sprite or,
  // with originOnly, only its particles; an empty target stops following where the effect stands.
  void AttachGFX(int id, const TString& target, bool originOnly, float x, float y);
  void EnableGFX(int id, bool enable);
  // Finishes the effect and forgets it.
  void RemoveGFX(int id);
  // Runs the Lua text in the effect's own script.
  void ScriptGFX(int id, const TString& text);
  // "pos_x", "pos_y", "width", "height", "init_pos_x", "init_pos_y", "angle", "rotate_speed"; 0 else.
  double GetProperty(const TString& name, const TString& key);
  // The name of the item's picture; "" without one.
  TString GetTexture(const TString& name);
  void SetAngle(const TString& name, float degrees);
  // The item's draw scale, and its size: its base size times the factors, floored.
  void SetScale(const TString& name, float x, float y);
  using TWindow::SetSize;
  // A negative width or height keeps the window's own.
  void SetSize(const TString& name, int width, int height);
  void SetRotateSpeed(const TString& name, float speed);
  void SetUsageType(const TString& name, int usageType);
  // The table's "limitup", "limitdown", "acceleration" and "torsion" (0 when missing).
  void SetRotatable(const TString& name, TLuaTable* table);

 private:
  // The window covers 0, 0, 1024, 768 whatever its description says.
  void CoverGameScreen();
  // Writes the item's name under the key and fires the handler; the record is cleared.
  bool FireItemEvent(GameItem*& record, ScriptHandler handler);
  TWindow* FindWindow(const TString& name);
  GameItem* FindItem(const TString& name);
  // The first entry of that id, or null.
  GameEffectEntry* FindEffect(int id);
  void ForgetFollowedWindow(const TWindow* window);

  GameWindowEventItems eventItems_;
  TString itemInUse_;
  std::unique_ptr<TLuaTable> windowTable_;
  std::vector<GameEffectEntry> effects_;
};

// Binds the item methods of the play field in the Lua state; rebinds those still bound to the play field
// to functions that find nothing (0, "").
void BindItemMethods(lua_State* L, TGameWindow* window);
void UnbindItemMethods(lua_State* L, const TGameWindow* window);

}  // namespace TS50
