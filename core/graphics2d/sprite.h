// Sprites: the nodes of a 2D scene graph. A sprite may draw one texture with its own draw parameters
// and owns an ordered list of child sprites, which inherit its transform, alpha, flips and blend mode.
// TAnimatedSprite adds a frame and plays timelines of an animated texture. Main thread only; always
// held by the shared pointers of the factories.
#pragma once

#include <memory>

#include "core/app/clock.h"
#include "core/base/asset.h"
#include "core/base/linklist.h"
#include "core/base/math/rect.h"
#include "core/render/draw_params.h"
#include "core/render/texture.h"

namespace TS50 {

class TAnimatedTexture;
class TAnimation;
class T2dAnimationInstance;
class TSprite;

// Children go in layer order; equal layers keep their insertion order (the list's sort is stable).
struct TSpriteLayerLess {
  bool operator()(const std::shared_ptr<TSprite>& a, const std::shared_ptr<TSprite>& b) const;
};

class TSprite : public std::enable_shared_from_this<TSprite> {
 public:
  using TChildList = TQmLinkList<std::shared_ptr<TSprite>, TSpriteLayerLess>;

  // Bounds of a sprite with nothing to show: the union of it with any real rectangle is that rectangle.
  static constexpr TRect kEmptyBounds{10000000, 10000000, -10000000, -10000000};

  // A new sprite of that layer; SetTexture runs when a texture is given.
  static std::shared_ptr<TSprite> Create(int layer, std::shared_ptr<TTexture> texture = nullptr);

  static TClassId ClassId();
  virtual const char* GetClassName() const { return "TSprite"; }
  virtual bool IsKindOf(TClassId id) const { return id == ClassId(); }
  bool IsOfType(TClassId id) const { return IsKindOf(id); }
  // Clears every child's parent, so children held elsewhere outlive it safely.
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // Draws inside a 2D block of a frame: children of negative layer, the sprite's texture, then the
  // other children. Depth 0 draws the sprite alone, a negative depth the whole subtree.
  virtual void Draw(const TDrawParams& parent, int depth);
  // Clears the child's parent; false when it is not a child.
  virtual bool RemoveChild(const std::shared_ptr<TSprite>& child);
  // The rectangle covered by the texture's quad, united with the children's down to depth levels;
  // visibility plays no part.
  virtual TRect& GetBounds(TRect& out, const TDrawParams& parent, int depth);
  // Inside the bounds; with a threshold of 0 or more also an alpha of at least the threshold at the
  // point, read back from a small render target (false while another drawing block is open).
  virtual bool HitTest(const TPoint& point, const TDrawParams& parent, int alphaThreshold, int depth);
  virtual void SetTexture(std::shared_ptr<TTexture> texture);
  virtual void SortChildren();
  virtual void DrawSelf(const TDrawParams& params);

  // Moves the child here from any other parent and (unless noSort) sorts the children. Refused,
  // logged, for the sprite itself or one of its ancestors: that would make a cycle.
  void AddChild(const std::shared_ptr<TSprite>& child, bool noSort = false);
  void RemoveAllChildren();
  const TChildList& GetChildren() const { return *children_; }

  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  int GetLayer() const { return layer_; }
  TSprite* GetParent() const { return parent_; }
  std::shared_ptr<TTexture> GetTexture() const { return texture_; }
  TDrawParams& GetDrawParams() { return params_; }
  const TDrawParams& GetDrawParams() const { return params_; }

  // Sprites alive now (also the setting "current_sprite_count").
  static int GetLiveCount();

 protected:
  explicit TSprite(int layer);

  std::shared_ptr<TTexture> texture_;
  TDrawParams params_;

 private:
  TSprite* parent_ = nullptr;
  bool visible_ = true;
  int layer_;
  std::unique_ptr<TChildList> children_;
};

class TAnimatedSprite : public TSprite {
 public:
  static std::shared_ptr<TAnimatedSprite> Create(int layer);
  // The sprite's own pointer when it is an animated sprite, else empty.
  static std::shared_ptr<TAnimatedSprite> Cast(const std::shared_ptr<TSprite>& sprite);

  static TClassId ClassId();
  const char* GetClassName() const override { return "TAnimatedSprite"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TSprite::IsKindOf(id); }
  ~TAnimatedSprite() override;

  // Advances the animation and shows its frame first.
  void Draw(const TDrawParams& parent, int depth) override;
  // The current frame's transform and registration point count.
  TRect& GetBounds(TRect& out, const TDrawParams& parent, int depth) override;
  bool HitTest(const TPoint& point, const TDrawParams& parent, int alphaThreshold, int depth) override;
  // An animated texture becomes the one the sprite plays, at frame 0. The animation stays.
  void SetTexture(std::shared_ptr<TTexture> texture) override;
  // -1 shows nothing; below -1 is ignored; a frame the texture lacks is stored but not shown.
  virtual void SetFrame(int frame);
  virtual int GetFrame() { return frame_; }
  // 1 without an animated texture.
  virtual int GetFrameCount();

  // Plays the animation on the sprite's clock from its start; empty stops.
  void SetAnimation(std::shared_ptr<TAnimation> animation);
  // Plays that timeline of the animated texture; a timeline the texture lacks stops the animation.
  void PlayAnimation(const TString& timeline);
  void StopAnimation();
  // The sprite's own animation plays, or (depth levels down) one of its animated descendants'.
  bool IsAnimating(int depth);
  std::shared_ptr<TAnimatedTexture> GetAnimatedTexture() const { return animatedTexture_; }
  std::shared_ptr<T2dAnimationInstance> GetAnimationInstance() const { return instance_; }
  // Given to every animation instance the sprite makes; empty lets each make its own.
  std::shared_ptr<TClock> GetClock() const { return clock_; }
  void SetClock(std::shared_ptr<TClock> clock) { clock_ = std::move(clock); }

 protected:
  explicit TAnimatedSprite(int layer) : TSprite(layer) {}

 private:
  int frame_ = 0;
  std::shared_ptr<TAnimatedTexture> animatedTexture_;
  std::shared_ptr<T2dAnimationInstance> instance_;
  std::shared_ptr<TClock> clock_;
};

}  // namespace TS50
