// The object behind the scripts' cursor functions "SetCursor", "SetCursorAnimation", "ShowCursor" and
// "SetCursorAlpha" (cursor_lua.cpp): they act on the custom cursor window of the user options, or on the
// device cursor while the custom one is off. Without a cursor window they do nothing (logged once).
// A static object; main thread only.
#pragma once

#include <memory>

#include "core/base/string.h"
#include "game/singleton.h"

struct lua_State;

namespace TS50 {

class TAnimatedSprite;
class TCustomCursor;

class Cursor : public Morvantic::Core::Singleton<Cursor> {
 public:
  // The cursor window shows the image, its hot spot (x, y) on the pointer; a running cursor animation
  // stops.
  void SetCursor(const TString& image, int x, int y);
  // Starts the animation's timeline "main" with its hot spot; the cursor window does not show it.
  // An animation that does not exist changes nothing.
  void SetCursorAnimation(const TString& animation, int x, int y);
  // With the custom cursor on, shows or hides it; with it off, the device cursor.
  void ShowCursor(bool show);
  // The cursor window's colour becomes white with that alpha.
  void SetCursorAlpha(float alpha);

  void StopAnimation();
  // Shut-down: stops the animation and lets it go, so no picture outlives the renderer.
  void Release();
  // The render task's per-frame hook; the cursor needs nothing per frame.
  void OnFrame() {}

  bool IsAnimating() const { return animating_; }
  const std::shared_ptr<TAnimatedSprite>& GetAnimation() const { return animation_; }
  int GetHotSpotX() const { return hotSpotX_; }
  int GetHotSpotY() const { return hotSpotY_; }

 private:
  // The user options' cursor window; null (logged once) when there is none.
  TCustomCursor* Window();

  int hotSpotX_ = 0;
  int hotSpotY_ = 0;
  bool animating_ = false;
  std::shared_ptr<TAnimatedSprite> animation_;
  bool missingWindowReported_ = false;
};

// Binds "SetCursor", "SetCursorAnimation", "ShowCursor" and "SetCursorAlpha", in that order, to the
// cursor object.
void BindCursorLua(lua_State* L);

}  // namespace TS50
