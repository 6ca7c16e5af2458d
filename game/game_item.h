// The clickable object of the play field: a window showing a picture or an animation that tells its
// play-field window, then its own Lua handlers, about the pointer entering, leaving, hovering, pressing
// and releasing over it, and that can be used by dragging: moved with its parent, turned like a knob or
// swung like a lever whose speed relaxes over time. Created from Lua descriptions of type "GameItem",
// usually as children of a "GameWindow". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/base/math/color.h"
#include "core/base/math/rect.h"
#include "core/base/math/vec.h"
#include "core/render/draw_params.h"
#include "core/window/window.h"
#include "game/item_mesh.h"
#include "game/scriptable.h"
#include "game/shader_params.h"

namespace TS50 {

class TAnimatedSprite;
class TGameWindow;
class TLuaTable;
class TSprite;
class TTexture;

// The usage types an item's description gives under "type"; any other non-zero value lets the item be
// in use without drag behaviour.
enum GameItemUsage : int {
  kUsageNone = 0,
  kUsageMove = 2,
  kUsageRotate = 3,
  kUsageLever = 4,
};

// How a lever turns: its speed, the bounds a drag step keeps it in, and how it relaxes.
struct GameItemRotation {
  float speed = 0.0f;  // degrees added to the angle on every draw; the script property "rotate_speed"
  float limitUp = 0.0f;
  float limitDown = 0.0f;
  float restSpeed = 0.0f;  // the speed the lever relaxes to; nothing sets it
  float acceleration = 0.0f;  // speed units per second back toward restSpeed
  float torsion = 0.0f;  // swept pointer angle (radians) to speed change
  unsigned lastLeverTime = 0;  // milliseconds of the previous lever draw
};

class GameItem : public TWindow, public Scriptable {
 public:
  TS50_CREATABLE_WINDOW_KIND(GameItem, TWindow)

  GameItem();
  ~GameItem() override;

  // Reads the description: "x", "y", "w", "h", "color", "type", "layer", the picture ("graphics", a
  // texture, else "animation", an animated texture), the handlers, "trigger", then the base keys.
  void Init(TWindowStyle& style) override;

  // Pointer events (item coordinates). Each tells the play-field window first, then fires the item's
  // own handler; true when handled.
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseHover(const TPoint& point) override;
  // The leave and enter passes of the play field (and the manager's mouse-leave reports).
  bool OnMouseLeave() override;
  virtual bool OnMouseEnter();
  // A press that ends without its own release (a modal opened over it, the window lost the focus,
  // another window took the release, or the release was lost) ends a knob's or lever's use. An item
  // with an OnPressEnded handler then runs that alone, so that a script can tell a hold broken off
  // from a drop; one without lets go as at a release away from the item: the OnMouseUp handlers run.
  void OnPressEnded() override;
  // The enter pass is over for this item: hovered becomes wasHovered and clears.
  void EndEnterPass();

  void SetGameWindow(TGameWindow* window) { gameWindow_ = window; }
  TGameWindow* GetGameWindow() const { return gameWindow_; }

  // Script-facing operations.
  void SetListening(bool listening) { listening_ = listening; }
  bool IsListening() const { return listening_; }
  // False ends the use; true starts it only for an item with a usage type.
  void SetInUse(bool inUse);
  bool IsInUse() const { return inUse_; }
  void SetUsageType(int usageType) { usageType_ = usageType; }
  int GetUsageType() const { return usageType_; }
  // The table's handlers (not OnUse); an OnDraw function also resets the shader parameters and
  // restarts the shader clock.
  void SetEvents(const TLuaTable& table);
  // OnDraw from the table's "OnDraw" (emptied without one); a function set restarts the shader clock
  // unless keepClock.
  void SetShaderHandler(const TLuaTable& table, bool keepClock);
  // From now on drawing takes its corners from OnVertex, set from the table's "OnVertex" (emptied
  // without one).
  void SetVertexHandler(const TLuaTable& table);
  // Makes the empty sprite effect sprites attached to the item are drawn under.
  void EnsureEffectHolder();
  std::shared_ptr<TSprite> GetEffectHolder() const { return effectHolder_; }
  std::shared_ptr<TSprite> GetSprite() const { return sprite_; }
  std::shared_ptr<TAnimatedSprite> GetAnimatedSprite() const { return animatedSprite_; }
  // The platform timer's time (ms) when the shader clock last restarted, moved on by the time the item's
  // layer has stood still since (the clock stops while its modal layer's clock is paused).
  unsigned GetShaderClockStart() const { return shaderClockStart_; }
  // What the OnDraw handler answered at the last draw, with the shader clock's time then.
  const ShaderParams& GetShaderParams() const { return shaderParams_; }

  float GetAngle() const { return angle_; }
  // Wraps the angle into 0 ... 360: above 360 by whole turns down to (0, 360], below -360 up to
  // (-360, 0], then a negative angle gains a turn. A value that is not finite becomes 0 (logged).
  void SetAngle(float degrees);
  TVec2 GetScale() const { return scale_; }
  void SetScale(float x, float y) { scale_ = TVec2(x, y); }
  // Offset of the rotation pivot from the item's centre (item coordinates).
  TVec2 GetPivotOffset() const { return pivotOffset_; }
  void SetPivotOffset(const TVec2& offset) { pivotOffset_ = offset; }
  TPoint GetInitialPosition() const { return initialPosition_; }
  // The size Init settled on; scaling by script starts from it.
  TPoint GetBaseSize() const { return baseSize_; }
  float GetRotateSpeed() const { return rotation_.speed; }
  void SetRotateSpeed(float speed) {
    rotation_.speed = speed;
    KeepLeverSpeedFinite();
  }
  GameItemRotation GetRotationParams() const { return rotation_; }
  void SetRotationParams(const GameItemRotation& rotation) { rotation_ = rotation; }
  // The tint and alpha; the alpha is also the opacity hit tests read.
  const TColor& GetColor() const { return color_; }
  void SetColor(const TColor& color) { color_ = color; }

  // Whether the point (item coordinates) hits the picture: an alpha texture's pixel there is not fully
  // transparent; a texture without alpha, or one that cannot be read, hits while the colour's alpha is
  // not 0; an animation answers its own hit test; an item without a picture is hit everywhere.
  bool HitTest(const TPoint& point);

  // The lever's relaxation, once per draw of a lever: the speed moves toward the rest speed by the
  // acceleration times the seconds since the previous lever draw, then the angle gains the speed.
  void RelaxLever();

  // Runs OnDraw and the lever's relaxation, then draws the picture with the per-draw parameters (or the
  // animation) and the attached effect sprites (game_item_draw.cpp).
  void Draw() override;
  // Where the animation lies, as its sprite's parent parameters: the frames' union at the item's top-left,
  // scaled, turned by the angle about the centre plus the pivot offset, at the colour's alpha.
  TDrawParams GetAnimationPlacement();

 private:
  // A speed that is not finite becomes the rest speed (logged).
  void KeepLeverSpeedFinite();
  // Turns the angle (rotate) or the speed (lever) by the angle the pointer swept about the centre
  // between lastMouse and the point.
  void RotationDragStep(const TPoint& point);
  // Letting go of a knob or a lever in use ends the use; true when it did.
  bool EndTurningUse();
  void DrawPicture();
  // The item said that its scrolled or windowed picture lies on an atlas page.
  bool atlasReported_ = false;

  TVec2 pivotOffset_;
  bool inUse_ = false;
  bool trigger_ = false;
  TPoint lastMouse_;
  TPoint initialPosition_;
  TPoint baseSize_;
  bool hovered_ = false;
  bool wasHovered_ = false;
  bool listening_ = false;
  bool entered_ = false;
  bool usesVertexQuad_ = false;
  std::shared_ptr<TSprite> sprite_;
  std::shared_ptr<TAnimatedSprite> animatedSprite_;
  std::shared_ptr<TSprite> effectHolder_;
  ItemMesh mesh_;
  ShaderParams shaderParams_;
  unsigned shaderClockStart_ = 0;
  unsigned lastShaderDraw_ = 0;  // the platform timer's time at the previous draw with a shader handler
  TColor color_;
  int usageType_ = kUsageNone;
  int layer_ = 0;
  TVec2 scale_{1.0f, 1.0f};
  float angle_ = 0.0f;
  GameItemRotation rotation_;
  TGameWindow* gameWindow_ = nullptr;
};

// The packed colour of the texture's pixel at the point: proxies (atlas entries, animation frames) are
// read on their page, a turned one turned back. A point outside the texture gives (0, 0, 0, 0); none
// when the texture's pixels cannot be read.
std::optional<TColor32> GetTexturePixel(TTexture& texture, const TPoint& point);

}  // namespace TS50
