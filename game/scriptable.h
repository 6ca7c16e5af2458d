// Lua handlers of the play field's windows: nine slots, one per event name, filled from a window's
// description or later from a script's table, and fired on the window manager's window script. A window
// of the play field is a TWindow first and a Scriptable second. Main thread only.
#pragma once

#include <array>
#include <memory>

namespace TS50 {

class TLuaFunction;
class TLuaTable;
class TWindowStyle;

// The slots in their fixed order; the Lua key of each is its name without the "k".
enum ScriptHandler : int {
  kOnClick = 0,
  kOnMouseUp,
  kOnMouseEnter,
  kOnMouseLeave,
  kOnUse,
  kOnDraw,
  kOnVertex,
  kOnMouseOver,
  kOnPressEnded,
  kScriptHandlerCount,
};

// "OnClick" ... "OnPressEnded", by ScriptHandler.
extern const std::array<const char*, kScriptHandlerCount> kScriptHandlerKeys;

class ScriptHandlerSlot {
 public:
  ScriptHandlerSlot();
  ~ScriptHandlerSlot();
  ScriptHandlerSlot(const ScriptHandlerSlot&) = delete;
  ScriptHandlerSlot& operator=(const ScriptHandlerSlot&) = delete;

  // Takes the handler over (null empties the slot), deleting the one held before.
  ScriptHandlerSlot& Set(TLuaFunction* handler);
  void Clear() { Set(nullptr); }
  // A handler is held and its value is a function.
  bool IsSet() const;
  // Calls the handler without arguments on the window script, or, while that script waits inside a
  // coroutine, hands the call to its injection, which runs it at once when the script waits for
  // messages. False for an empty slot (nothing runs). With usesResult the handler's result as a
  // boolean (a failed call, or one that waits or is queued and so has no answer yet, gives false),
  // otherwise true. The stack of the script is left as high as it was.
  bool Fire();

  bool UsesResult() const { return usesResult_; }
  void SetUsesResult(bool usesResult) { usesResult_ = usesResult; }
  TLuaFunction* GetHandler() const { return handler_.get(); }

 private:
  std::unique_ptr<TLuaFunction> handler_;
  bool usesResult_ = false;
};

class Scriptable {
 public:
  Scriptable() = default;
  // Clears the slots from the last to the first.
  virtual ~Scriptable();
  Scriptable(const Scriptable&) = delete;
  Scriptable& operator=(const Scriptable&) = delete;

  ScriptHandlerSlot& Handler(ScriptHandler slot) { return slots_[slot]; }
  const ScriptHandlerSlot& Handler(ScriptHandler slot) const { return slots_[slot]; }

  // From a window's description: every slot takes the function under its key, or empties when the key
  // holds none; OnClick then uses its result.
  void InitHandlers(TWindowStyle& style);
  // From a script's table: every slot but OnUse whose key holds a function takes it; the others keep
  // their handlers. No usesResult changes.
  void SetHandlersFromTable(const TLuaTable& table);

 private:
  std::array<ScriptHandlerSlot, kScriptHandlerCount> slots_;
};

}  // namespace TS50
