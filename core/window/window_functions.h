// The window functions the window script gives Lua: lookups of windows by name in the top modal, in the
// current parent or up the modal chain, and what is done to the windows found; modal layers; messages
// made and posted from Lua; strings. The Lua glue (window_script_lua.cpp) binds them; every function
// that needs a window it cannot find (no top modal, no current parent, no root) does nothing, logged
// where the script could not have known.
#pragma once

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

class TLuaTable;
class TWindow;
class TWindowManager;
class TWindowScript;

class TWindowFunctions {
 public:
  explicit TWindowFunctions(TWindowScript& script) : script_(script) {}

  // On the current parent.
  void PostCreate(TLuaTable* description);
  void SetWindowName(const TString& name);
  void RealSetFocus(const TString& name);
  void DestroyWindow(const TString& name);
  void DoFitToChildren();
  // When the current parent is a layered window (-1 shows every layer).
  void DoSelectLayer(int layer);
  void PopWindow();
  // Raw: () gives a mark of the parent stack (depth, resets); (depth, resets) goes back to one
  // (TWindowScript::RestoreParents).
  int MarkParents(lua_State* L);
  int RestoreParents(lua_State* L);

  // In the top modal.
  TString GetLabel(const TString& name);
  // A text window's text, or a button's label; any other window, or none, is left alone.
  void SetLabel(const TString& name, const TString& label);
  void SetPosition(const TString& name, int x, int y);
  void RegisterHotkey(const TString& key, const TString& buttonName);
  void SetBitmap(const TString& name, const TString& image, float scale);
  bool ImageLoaded(const TString& name);
  // Raw: the button named by the first argument gets the function on top of the stack as its command.
  int SetCommand(lua_State* L);

  // Up the modal chain.
  bool SetWindowVisible(const TString& name, bool visible);
  bool GetButtonToggleState(const TString& name);
  // At every level of the chain, the button of that name found there.
  void SetButtonToggleState(const TString& name, bool on);

  // Modal layers.
  void UpdateWindow();
  TString PushModal(const TString& name);
  void ClearModalChildren();
  int GetWindowDepth();
  void DoPopModal(const TString& name);

  // Messages (raw: they read or push message userdata).
  int CreateNamedMessage(lua_State* L);
  // A kCloseWindow naming the modal layer that holds the current parent (the parent itself, or the
  // nearest of its ancestors on the modal stack). Nothing (logged with the script's place) where that
  // layer is the root screen, which never closes, or where no layer holds the parent.
  int CreateCloseMessage(lua_State* L);
  // The same for the library's CloseWindow, whose refusals it names.
  int CloseWindowMessage(lua_State* L);
  int PostMessage(lua_State* L);
  int PostMessageToParent(lua_State* L);

  void FillRect(TLuaTable* rect, TLuaTable* colour);

  // Strings and sounds, which need no window.
  static TString TagHotKey(const TString& key, const TString& label);
  // (label without its first "&", "@" + the character after it); see the Lua reference.
  static void StripKeyFromLabel(const TString& label, TString& stripped, TString& key);
  static TString GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                           const TString& a4, const TString& a5);
  static void PlaySound(const TString& name);

 private:
  // The current parent; null (logged with the function's name) when there is none.
  TWindow* CurrentParent(const char* function) const;
  // The window of that name in the top modal; null without a top modal or such a window.
  static TWindow* FindInTopModal(const TString& name);
  // Up the modal chain: the first window of that name from the top modal up to the root.
  static TWindow* FindUpModalChain(const TString& name);
  // Wraps the message userdata on top of L and posts it with the target; false (logged, nothing posted)
  // for any other value.
  static bool PostLuaMessage(lua_State* L, const char* function, TWindow* target);
  // CreateCloseMessage's work; `function` names the call in its log lines.
  int PushCloseMessage(lua_State* L, const char* function);

  TWindowScript& script_;
};

}  // namespace TS50
