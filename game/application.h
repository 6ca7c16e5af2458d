// The game's application object: it mirrors the mouse into the scripts' table "gApplication" (fields
// "MouseX", "MouseY", "MouseDeltaX", "MouseDeltaY") and remembers where the mouse is. One static object
// for the whole process; start-up connects it to the table and shut-down lets the table go.
#pragma once

#include "core/base/math/rect.h"
#include "game/singleton.h"

namespace TS50 {

class TLuaTable;

class Application : public Morvantic::Core::Singleton<Application> {
 public:
  Application() = default;
  ~Application() override;

  // Takes the global table "gApplication" of the window script and starts the mouse over at (0, 0).
  // When the scripts have not made it a table this is logged and mouse moves reach only the position.
  void Init();
  // Records the position (game coordinates) and writes it, with the distance from the previous move,
  // into the table.
  void OnMouseMove(const TPoint& position);
  TPoint GetMousePosition() const { return current_; }
  // Lets the table go; the Lua state may then be closed.
  void Release();
  // The table handle, null outside Init .. Release.
  const TLuaTable* GetTable() const { return table_; }

 private:
  TLuaTable* table_ = nullptr;
  TPoint current_;
  TPoint previous_;
};

}  // namespace TS50
