/*
 * Runs an interactive picture or animation inside a window: it is built from a style, hit by its
 * visible pixels, and turns pointer events into script handlers and calls to the game window. A
 * press stores the point that later moves are measured from, and while the item is in use those
 * moves turn it, push its lever speed or drag its parent. Hovering works in rounds: moves set
 * hovered_, the leave and enter passes compare it with the earlier state, and EndEnterPass must
 * close the round after both.
 */
#include "game/game_item.h"

#include <algorithm>
#include <cmath>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script_place.h"
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/sprite.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture.h"
#include "core/window/window_style.h"
#include "game/game_window.h"

namespace TS50 {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kFullTurnRadians = 6.2831855f;

// Without a shell the time stands at 0. The value is unsigned so that a difference of two readings
// stays right when the counter wraps.
unsigned Timer() {
  const TShellServices* shell = TShellServices::Get();
  return shell != nullptr ? static_cast<unsigned>(shell->GetTimer()) : 0u;
}

// What "subtract a turn while above it, add one while below minus it, then add one when negative"
// gives, in one step for any finite value.
float WrapTurns(float value, float turn) {
  if (value > turn) {
    const float rest = std::fmod(value, turn);
    // An exact multiple stops at a full turn, not at 0, as repeated subtraction would: with a turn
    // of 360, 725 gives 5 but 720 gives 360. On the negative side -30 gives 330 and -720 gives 0.
    value = rest == 0.0f ? turn : rest;
  } else if (value < -turn) {
    const float rest = std::fmod(value, turn);
    value = rest == 0.0f ? -turn : rest;
  }
  return value < 0.0f ? value + turn : value;
}

float Sign(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

}  // namespace

GameItem::GameItem() = default;

// The sprites go first (effect holder, animation, picture), then the handlers and the window.
GameItem::~GameItem() {
  effectHolder_.reset();
  animatedSprite_.reset();
  sprite_.reset();
}

void GameItem::Init(TWindowStyle& style) {
  const int x = style.GetInt("x", 0);
  const int y = style.GetInt("y", 0);
  // Keeps the position the style gives, even when an animation's bounds shift the window further
  // down.
  initialPosition_ = TPoint(x, y);
  MoveTo(x, y);
  const int w = style.GetInt("w", 0);
  const int h = style.GetInt("h", 0);
  color_ = style.GetColor("color", TColor(1, 1, 1, 1));
  usageType_ = style.GetInt("type", kUsageNone);
  layer_ = style.GetInt("layer", 0);

  const TString graphics = style.GetString("graphics", TString());
  // A graphics entry wins: the animation entry is not even read when both are given.
  const TString animation = graphics.IsEmpty() ? style.GetString("animation", TString()) : TString();
  // Without its picture the item keeps the size its description gives and is hit everywhere.
  const auto withoutPicture = [&](const char* key, const TString& file) {
    DebugLog(WithScriptPlace(TString::Format("GameItem %s: %s %s not found; the item has no picture",
                                             style.GetString("name", TString()), key, file)));
    baseSize_ = TPoint(w, h);
  };
  if (!graphics.IsEmpty()) {
    std::shared_ptr<TTexture> texture = TTexture::Get(graphics);
    if (!texture) {
      withoutPicture("graphics", graphics);
    } else {
      sprite_ = TSprite::Create(layer_, texture);
      // Both sizes are needed to override the picture's. With w = 50, h = 0 and a 64 x 32 texture,
      // the item becomes 64 x 32.
      if (w != 0 && h != 0) {
        baseSize_ = TPoint(w, h);
      } else {
        baseSize_ = TPoint(texture->GetWidth(), texture->GetHeight());
        SetSize(baseSize_.x, baseSize_.y);
      }
    }
  } else if (!animation.IsEmpty()) {
    if (TAnimatedTexture::FindFile(animation).IsEmpty()) {
      withoutPicture("animation", animation);
    } else if (std::shared_ptr<TAnimatedTexture> frames = TAnimatedTexture::Get(animation + "?cached", false)) {
      animatedSprite_ = TAnimatedSprite::Create(0);
      animatedSprite_->SetTexture(frames);
      // The frames' union lies about their registration point, which stands on x, y.
      const TRect bounds = frames->GetAllFramesBounds();
      // With x = 100 and bounds that start at -20, the window's left edge goes to 80, so the
      // registration point still stands at 100.
      MoveTo(x + bounds.left, y + bounds.top);
      if (w == 0 || h == 0) {
        baseSize_ = TPoint(bounds.Width(), bounds.Height());
        SetSize(baseSize_.x, baseSize_.y);
      } else {
        baseSize_ = TPoint(w, h);
      }
    }
  }
  scale_ = TVec2(1.0f, 1.0f);
  InitHandlers(style);
  lastShaderDraw_ = shaderClockStart_ = Timer();
  trigger_ = style.GetBool("trigger", false);
  TWindow::Init(style);
}

void GameItem::SetInUse(bool inUse) {
  if (!inUse) {
    // Ending a use always works, but starting one is ignored for an item whose usage type is
    // kUsageNone.
    inUse_ = false;
  } else if (usageType_ != kUsageNone) {
    inUse_ = true;
  }
}

void GameItem::SetEvents(const TLuaTable& table) {
  SetHandlersFromTable(table);
  // The function is fetched only to learn whether the table has one, and the unique_ptr frees it
  // again. A table without a draw handler leaves the shader's parameters and clock as they were.
  if (std::unique_ptr<TLuaFunction> onDraw{table.GetFunction(kScriptHandlerKeys[kOnDraw])}) {
    shaderParams_ = ShaderParams();
    lastShaderDraw_ = shaderClockStart_ = Timer();
  }
}

void GameItem::SetShaderHandler(const TLuaTable& table, bool keepClock) {
  TLuaFunction* onDraw = table.GetFunction(kScriptHandlerKeys[kOnDraw]);
  Handler(kOnDraw).Set(onDraw);
  // The pointer has been handed to the handler by now, so it is only compared with null. With
  // keepClock the shader's time runs on across the change of handler.
  if (onDraw != nullptr && !keepClock) lastShaderDraw_ = shaderClockStart_ = Timer();
}

void GameItem::SetVertexHandler(const TLuaTable& table) {
  usesVertexQuad_ = true;
  Handler(kOnVertex).Set(table.GetFunction(kScriptHandlerKeys[kOnVertex]));
}

void GameItem::EnsureEffectHolder() {
  if (!effectHolder_) effectHolder_ = TSprite::Create(0);
}

void GameItem::SetAngle(float degrees) {
  // fmod of an infinity is NaN, which would stay in the angle through every later sum.
  if (!std::isfinite(degrees)) {
    DebugLog(TString::Format("GameItem %s: SetAngle given %f; the angle becomes 0", GetName(), degrees));
    angle_ = 0.0f;
    return;
  }
  angle_ = WrapTurns(degrees, 360.0f);
}

bool GameItem::HitTest(const TPoint& point) {
  if (sprite_) {
    std::shared_ptr<TTexture> texture = sprite_->GetTexture();
    if (texture && texture->HasAlpha()) {
      // A point outside the texture reads as transparent and misses. Only a pixel that cannot be
      // read falls through to the test below, where an item is hit unless its colour is fully
      // transparent.
      if (const std::optional<TColor32> pixel = GetTexturePixel(*texture, point)) return pixel->Alpha() != 0;
    }
    return color_.a != 0.0f;
  }
  if (animatedSprite_) return animatedSprite_->HitTest(point, GetAnimationPlacement(), -1, -1);
  return true;
}

// ---- pointer events ----

bool GameItem::OnMouseDown(const TPoint& point) {
  // An item in use takes a press anywhere, without a hit test. A trigger is tested by its
  // rectangle instead of its pixels, and one with zero alpha accepts any point.
  if (!inUse_) {
    if (trigger_) {
      if (color_.a > 0.0f && !GetLocalRect().Contains(point)) return false;
    } else if (!HitTest(point)) {
      return false;
    }
  }
  // The drag steps in OnMouseMove start from this point, so it must be set before any handler can
  // start a use.
  lastMouse_ = point;
  if (gameWindow_ != nullptr) {
    gameWindow_->GetEventItems().clickedItem = this;
    if (gameWindow_->OnMouseDown(point)) return true;
  }
  // inUse_ is read again here because the game window's handler may have changed it: an item just
  // put into use fires its use handler, not its click handler. The use handler's answer is dropped
  // and the press counts as not handled.
  if (!inUse_) return Handler(kOnClick).Fire();
  Handler(kOnUse).Fire();
  return false;
}

bool GameItem::EndTurningUse() {
  // Before any handler runs, so that no handler's answer keeps it turning with the next move (a handler
  // may still start the use again).
  const bool endsUse = inUse_ && (usageType_ == kUsageRotate || usageType_ == kUsageLever);
  if (endsUse) SetInUse(false);
  return endsUse;
}

bool GameItem::OnMouseUp(const TPoint& point) {
  const bool endsUse = EndTurningUse();
  // The order is the reverse of a press: the item's handler runs first and its answer is ignored,
  // then the game window may take the release. Otherwise the release counts as handled only if it
  // ended a turning use.
  Handler(kOnMouseUp).Fire();
  if (gameWindow_ != nullptr) {
    gameWindow_->GetEventItems().releasedItem = this;
    if (gameWindow_->OnMouseUp(point)) return true;
  }
  return endsUse;
}

void GameItem::OnPressEnded() {
  // Without a handler of its own, an ended press is played as a release at a point outside the
  // item. With one, neither the mouse-up handler nor the game window is called.
  if (!Handler(kOnPressEnded).IsSet()) {
    OnMouseUp(TPoint(-1, -1));
    return;
  }
  EndTurningUse();
  Handler(kOnPressEnded).Fire();
}

bool GameItem::OnMouseMove(const TPoint& point) {
  if (inUse_) {
    // An unchanged point is skipped because it gives RotationDragStep a chord of zero length,
    // which has no direction.
    if ((usageType_ == kUsageRotate || usageType_ == kUsageLever) && !(point == lastMouse_)) {
      RotationDragStep(point);
      lastMouse_ = point;
    } else if (usageType_ == kUsageMove) {
      // The point stays where it was on the item, which moves with its parent: lastMouse holds.
      if (TWindow* parent = GetParent()) {
        const TRect& at = parent->GetRect();
        // With the parent at 100, the item grabbed at 10 and the pointer now at 13, the parent
        // moves to 103 and the pointer is over 10 again. The sums are made in double so that they
        // cannot overflow an int.
        parent->MoveTo(LuaNumberToInt(static_cast<double>(at.left) + point.x - lastMouse_.x),
                       LuaNumberToInt(static_cast<double>(at.top) + point.y - lastMouse_.y));
      }
    }
  }
  return listening_ ? OnMouseHover(point) : false;
}

bool GameItem::OnMouseHover(const TPoint& point) {
  if (!listening_) return false;
  // A miss does not clear the flag; only EndEnterPass does, so one hit during a round is enough.
  if (HitTest(point)) hovered_ = true;
  bool handled = false;
  if (gameWindow_ != nullptr) {
    gameWindow_->GetEventItems().hoveredItem = this;
    handled = gameWindow_->OnItemOver(point);
  }
  // Fire stands on the left of the || so that the item's handler runs even when the game window
  // has already handled the move.
  handled = Handler(kOnMouseOver).Fire() || handled;
  // A handled move goes no further, so it never reaches the play field, whose leave and enter passes
  // follow every move: they run from here.
  if (handled && gameWindow_ != nullptr) gameWindow_->RunPointerPasses();
  return handled;
}

bool GameItem::OnMouseEnter() {
  // wasHovered_ holds the previous round's result, so only an item newly under the pointer is
  // entered.
  if (!listening_ || !hovered_ || entered_ || wasHovered_) return false;
  entered_ = true;
  bool handled = false;
  if (gameWindow_ != nullptr) {
    gameWindow_->GetEventItems().enteredItem = this;
    handled = gameWindow_->OnItemEnter();
  }
  return Handler(kOnMouseEnter).Fire() || handled;
}

bool GameItem::OnMouseLeave() {
  // This must run before EndEnterPass clears hovered_, or an item still under the pointer would be
  // taken as left.
  if (!listening_ || !entered_ || hovered_) return false;
  entered_ = false;
  bool handled = false;
  if (gameWindow_ != nullptr) {
    gameWindow_->GetEventItems().leftItem = this;
    handled = gameWindow_->OnMouseLeave();
  }
  return Handler(kOnMouseLeave).Fire() || handled;
}

void GameItem::EndEnterPass() {
  wasHovered_ = hovered_;
  hovered_ = false;
}

// ---- use by dragging ----

void GameItem::RotationDragStep(const TPoint& point) {
  const TVec2 centre(static_cast<float>(GetWidth()) * 0.5f, static_cast<float>(GetHeight()) * 0.5f);
  TVec2 a = TVec2(static_cast<float>(point.x), static_cast<float>(point.y)) - centre;
  TVec2 b = TVec2(static_cast<float>(lastMouse_.x), static_cast<float>(lastMouse_.y)) - centre;
  // The sign of the cross product gives the direction: from b = (1, 0) to a = (0, 1) it is -1, and
  // as it is subtracted below, the angle grows.
  const float s = Sign(a.x * b.y - a.y * b.x);
  a.Normalize();
  b.Normalize();
  // Rounding can put the dot product of two unit vectors just outside [-1, 1], where acos is NaN.
  const float k = std::clamp(Dot(a, b), -1.0f, 1.0f);
  const TVec2 n(-b.y, b.x);
  TVec2 chord = a - b;
  chord.Normalize();
  // This is the cosine of half the angle between the two directions, so small drags count almost
  // in full and wide jumps less. A quarter turn gives 0.707, and phi is about 1.11 radians, or 64
  // degrees, instead of 90.
  const float m = std::fabs(Dot(chord, n));
  const float phi = std::acos(k) * m;
  // A lever's drag changes only its speed; RelaxLever later adds that speed to the angle.
  if (usageType_ == kUsageLever) rotation_.speed -= s * phi * rotation_.torsion;
  if (usageType_ == kUsageRotate) {
    const float turned = angle_ * kDegreesToRadians - s * phi;
    angle_ = std::isfinite(turned) ? WrapTurns(turned, kFullTurnRadians) * kRadiansToDegrees : 0.0f;
  }
  if (rotation_.speed > rotation_.limitUp) rotation_.speed = rotation_.limitUp;
  if (rotation_.speed < rotation_.limitDown) rotation_.speed = rotation_.limitDown;
  // This check follows the limits because NaN compares false with both and would pass through
  // them.
  KeepLeverSpeedFinite();
}

void GameItem::KeepLeverSpeedFinite() {
  // A huge torsion or speed from a script would otherwise turn the angle, and then the vertices, into NaN.
  if (std::isfinite(rotation_.speed)) return;
  DebugLog(TString::Format("GameItem %s: the lever's speed is not finite; it rests", GetName()));
  rotation_.speed = rotation_.restSpeed;
}

void GameItem::RelaxLever() {
  const unsigned now = Timer();
  const float seconds = static_cast<float>(now - rotation_.lastLeverTime) * 0.001f;
  rotation_.lastLeverTime = now;
  // The speed moves towards rest by acceleration times elapsed seconds and stops there without
  // overshooting: from 5 towards 0 with acceleration 10, 100 ms gives 4.
  const float step = rotation_.acceleration * seconds;
  KeepLeverSpeedFinite();
  if (rotation_.speed < rotation_.restSpeed) {
    rotation_.speed = std::min(rotation_.speed + step, rotation_.restSpeed);
  } else if (rotation_.speed > rotation_.restSpeed) {
    rotation_.speed = std::max(rotation_.speed - step, rotation_.restSpeed);
  }
  // The speed is in degrees for each call, not for each second.
  angle_ += rotation_.speed;
}

// ---- pixels ----

std::optional<TColor32> GetTexturePixel(TTexture& texture, const TPoint& point) {
  if (point.x < 0 || point.y < 0 || point.x >= texture.GetWidth() || point.y >= texture.GetHeight()) {
    // Outside is an answer (transparent), while nullopt means the pixel could not be read; HitTest
    // treats the two differently.
    return TColor32(0, 0, 0, 0);
  }
  if (texture.IsKindOf(TProxyTexture::ClassId())) {
    auto& proxy = static_cast<TProxyTexture&>(texture);
    const std::shared_ptr<TTexture> page = proxy.GetTarget();
    if (!page) return std::nullopt;
    const TRect& rect = proxy.GetSourceRect();
    // The atlas stores a turned entry counter-clockwise: its pixel (x, y) lies at
    // (left + y, top + width - 1 - x) of the page.
    const TPoint onPage = proxy.IsRotated() ? TPoint(rect.left + point.y, rect.top + texture.GetWidth() - 1 - point.x)
                                            : TPoint(rect.left + point.x, rect.top + point.y);
    return GetTexturePixel(*page, onPage);
  }
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture.Lock(&pixels, &pitch, kLockReadOnly)) return std::nullopt;
  // The pitch counts pixels, not bytes, as it indexes 32-bit values. The pixel is copied out
  // before Unlock, after which the pointer must not be used.
  const TColor32 pixel(pixels[static_cast<ptrdiff_t>(point.y) * pitch + point.x]);
  texture.Unlock();
  return pixel;
}

}  // namespace TS50
