/*
 * Keeps a tree of sprites and draws, measures and hit-tests it by combining each sprite's
 * parameters with its parent's on the way down. Parents own their children through shared
 * pointers, while the link back is a raw pointer that must be cleared whenever a child leaves.
 * Children are expected in ascending layer order, since drawing puts negative layers behind the
 * sprite and the rest in front. Several animated sprites may share one texture, so each sets its
 * own frame on it before using it. Depth limits how many levels a walk descends: 0 stays at the
 * sprite itself and a negative value has no limit.
 */
#include "core/graphics2d/sprite.h"

#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation_instance.h"
#include "core/render/renderer.h"

namespace TS50 {

namespace {

// Process-wide, main thread only.
int gLiveSprites = 0;
// The 4 x 4 target alpha hit tests draw into; made on first need, released with the last sprite.
std::shared_ptr<TTexture> gHitTestTexture;

void PublishLiveCount() { SetSetting("current_sprite_count", TString::Format("%d", gLiveSprites)); }

// Toward zero, held to the int range (NaN gives 0).
int TruncateCoordinate(float value) {
  // The bounds are the outermost floats that still convert to int. The negated comparison sends
  // NaN down this branch as well.
  if (!(value > -2147483520.0f)) return std::isnan(value) ? 0 : INT32_MIN;
  if (value >= 2147483520.0f) return INT32_MAX;
  return static_cast<int>(value);
}

// Children are one level further down; a negative depth has no limit and never reaches 0.
int ChildDepth(int depth) { return depth < 0 ? depth : depth - 1; }

}  // namespace

bool TSpriteLayerLess::operator()(const std::shared_ptr<TSprite>& a, const std::shared_ptr<TSprite>& b) const {
  return a->GetLayer() < b->GetLayer();
}

// The function's own address serves as the class id, so no table of ids has to be kept.
TClassId TSprite::ClassId() { return reinterpret_cast<TClassId>(&TSprite::ClassId); }
TClassId TAnimatedSprite::ClassId() { return reinterpret_cast<TClassId>(&TAnimatedSprite::ClassId); }

TSprite::TSprite(int layer) : layer_(layer), children_(std::make_unique<TChildList>()) {
  ++gLiveSprites;
  PublishLiveCount();
}

TSprite::~TSprite() {
  // Children held elsewhere outlive this sprite and must not keep a pointer to it.
  RemoveAllChildren();
  if (--gLiveSprites == 0) gHitTestTexture.reset();
  PublishLiveCount();
}

int TSprite::GetLiveCount() { return gLiveSprites; }

std::shared_ptr<TSprite> TSprite::Create(int layer, std::shared_ptr<TTexture> texture) {
  std::shared_ptr<TSprite> sprite(new TSprite(layer));
  if (texture) sprite->SetTexture(std::move(texture));
  return sprite;
}

void TSprite::SetTexture(std::shared_ptr<TTexture> texture) { texture_ = std::move(texture); }

void TSprite::AddChild(const std::shared_ptr<TSprite>& child, bool noSort) {
  // Adding a child to the parent it already has changes nothing and does not sort again.
  if (!child || child->parent_ == this) return;
  // A sprite placed below itself would form a ring of shared pointers that is never freed, and an
  // unlimited Draw would recurse without end.
  for (const TSprite* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent_) {
    if (ancestor == child.get()) {
      DebugLog(TString::Format("TSprite::AddChild: a %s cannot become a child of itself or of its descendant",
                               child->GetClassName()));
      return;
    }
  }
  // Leaving the old parent first keeps a sprite in one child list at a time.
  if (child->parent_ != nullptr) child->parent_->RemoveChild(child);
  children_->PushBack(child);
  // After noSort the caller has to run SortChildren before drawing. With layers 0, -1 left in that
  // order, Draw stops its first pass at 0 and paints -1 in front of the sprite.
  if (!noSort) SortChildren();
  child->parent_ = this;
}

bool TSprite::RemoveChild(const std::shared_ptr<TSprite>& child) {
  for (auto it = children_->Begin(), end = children_->End(); it != end; ++it) {
    if (it->get() != child.get()) continue;
    // The link is cleared before Erase, because child may refer to the very list entry that Erase
    // destroys.
    child->parent_ = nullptr;
    children_->Erase(it);
    return true;
  }
  return false;
}

void TSprite::RemoveAllChildren() {
  for (const std::shared_ptr<TSprite>& child : *children_) child->parent_ = nullptr;
  children_->Clear();
}

void TSprite::SortChildren() { children_->Sort(); }

void TSprite::DrawSelf(const TDrawParams& params) {
  if (texture_) texture_->Draw(params);
}

// An invisible sprite hides its whole subtree. Children with layers -2, -1, 0 and 3 are drawn as
// -2, -1, the sprite itself, 0, 3; the second loop carries on where the first one stopped.
void TSprite::Draw(const TDrawParams& parent, int depth) {
  if (!visible_) return;
  const TDrawParams combined = params_.Combine(parent);
  auto it = children_->begin();
  const auto end = children_->end();
  if (depth != 0) {
    for (; it != end && (*it)->GetLayer() < 0; ++it) {
      // The copy keeps the child alive while its Draw runs, which may reach script code that
      // removes it.
      const std::shared_ptr<TSprite> child = *it;
      child->Draw(combined, ChildDepth(depth));
    }
  }
  DrawSelf(combined);
  if (depth != 0) {
    for (; it != end; ++it) {
      const std::shared_ptr<TSprite> child = *it;
      child->Draw(combined, ChildDepth(depth));
    }
  }
}

// Unites the sprite's own quad with the bounds of its children down to depth. Visibility is not
// consulted, so hidden children count too.
TRect& TSprite::GetBounds(TRect& out, const TDrawParams& parent, int depth) {
  const TDrawParams combined = params_.Combine(parent);
  out = kEmptyBounds;
  if (texture_) {
    TVec2 corners[4];
    texture_->GetQuad(combined, corners, nullptr);
    // The quad may be turned or mirrored, so any corner can be the outermost one.
    float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const TVec2& corner : corners) {
      left = std::min(left, corner.x);
      right = std::max(right, corner.x);
      top = std::min(top, corner.y);
      bottom = std::max(bottom, corner.y);
    }
    out = TRect(TruncateCoordinate(left), TruncateCoordinate(top), TruncateCoordinate(right),
                TruncateCoordinate(bottom));
  }
  if (depth != 0) {
    for (const std::shared_ptr<TSprite>& child : *children_) {
      TRect childBounds;
      out.SetUnion(out, child->GetBounds(childBounds, combined, ChildDepth(depth)));
    }
  }
  return out;
}

// Tests the bounds first and draws only if the point lies inside them. A negative threshold
// accepts the bounds alone; otherwise the alpha drawn at the point, 0 to 255, must reach the
// threshold.
bool TSprite::HitTest(const TPoint& point, const TDrawParams& parent, int alphaThreshold, int depth) {
  if (!visible_) return false;
  TRect bounds;
  GetBounds(bounds, parent, depth);
  // Right and bottom are exclusive: bounds from 10 to 20 take x = 10 but not x = 20.
  if (point.x < bounds.left || point.x >= bounds.right || point.y < bounds.top || point.y >= bounds.bottom)
    return false;
  if (alphaThreshold < 0) return true;

  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer == nullptr) return false;
  if (!gHitTestTexture) gHitTestTexture = TTexture::Create(4, 4, true, kTextureRenderTarget);
  const std::shared_ptr<TTexture> target = gHitTestTexture;
  if (!target || !renderer->BeginRenderTarget(target)) return false;
  // Only pixel (1, 1) is read back, so only that one is reset to transparent.
  renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f));
  const bool in2d = renderer->Begin2d();
  // Moved so that the tested point falls on pixel (1, 1).
  TDrawParams local = parent;
  // For the point (50, 30) this adds -49 and -29, which brings 50 and 30 to 1.
  local.transform[2].x += static_cast<float>(1 - point.x);
  local.transform[2].y += static_cast<float>(1 - point.y);
  // The call is virtual, so an animated sprite also updates its animation here.
  Draw(local, depth);
  if (in2d) renderer->End2d();
  renderer->EndRenderTarget();

  uint32_t* pixels = nullptr;
  int pitch = 0;
  // A render target locks read-only.
  if (!target->Lock(&pixels, &pitch, kLockReadOnly)) return false;
  // Pitch counts pixels, so this is row 1, column 1, with alpha in the top eight bits.
  const int alpha = static_cast<int>(pixels[pitch + 1] >> 24);
  target->Unlock();
  return alpha >= alphaThreshold;
}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int layer) {
  return std::shared_ptr<TAnimatedSprite>(new TAnimatedSprite(layer));
}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Cast(const std::shared_ptr<TSprite>& sprite) {
  if (!sprite || !sprite->IsKindOf(ClassId())) return nullptr;
  return std::static_pointer_cast<TAnimatedSprite>(sprite);
}

TAnimatedSprite::~TAnimatedSprite() {
  StopAnimation();
  clock_.reset();
  animatedTexture_.reset();
}

// A texture that is not animated leaves animatedTexture_ null, and the sprite then reports one
// frame. A new texture starts at frame 0; a null one leaves frame_ as it was.
void TAnimatedSprite::SetTexture(std::shared_ptr<TTexture> texture) {
  TSprite::SetTexture(texture);
  if (texture) {
    animatedTexture_ = TAnimatedTexture::Cast(texture);
    SetFrame(0);
  } else {
    animatedTexture_.reset();
  }
}

// Frames below -1 are ignored. A frame at or beyond the texture's count is remembered, but passed
// to neither the texture nor the instance.
void TAnimatedSprite::SetFrame(int frame) {
  if (frame < -1) return;
  frame_ = frame;
  if (animatedTexture_ && frame < animatedTexture_->GetFrameCount()) {
    animatedTexture_->SetFrame(frame);
    if (instance_) instance_->SetCurrentFrame(frame);
  }
}

int TAnimatedSprite::GetFrameCount() { return animatedTexture_ ? animatedTexture_->GetFrameCount() : 1; }

void TAnimatedSprite::Draw(const TDrawParams& parent, int depth) {
  if (instance_) {
    // The update may end in Lua code that stops or replaces this very instance.
    const std::shared_ptr<T2dAnimationInstance> instance = instance_;
    instance->Update();
    // The new texture goes in before the frame, because SetTexture returns to frame 0 and would
    // undo it.
    if (std::shared_ptr<TAnimatedTexture> pending = instance->TakePendingTexture()) SetTexture(pending);
    SetFrame(instance->GetFrame());
  }
  if (animatedTexture_) animatedTexture_->SetFrame(frame_);
  TSprite::Draw(parent, depth);
}

TRect& TAnimatedSprite::GetBounds(TRect& out, const TDrawParams& parent, int depth) {
  TDrawParams p = parent;
  bool registrationSet = false;
  if (animatedTexture_) {
    // The frame this sprite shows, not whichever frame another sprite of the texture left set.
    animatedTexture_->SetFrame(frame_);
    // The shown frame's own transform applies before the parent's.
    if (const TAnimFrame* shown = animatedTexture_->GetFrameInfo(animatedTexture_->GetFrame());
        shown != nullptr && shown->HasTransform())
      p.transform = shown->GetTransform() * p.transform;
    // A registration point set on the sprite takes precedence. Otherwise the frame's point is lent
    // to params_ for the base call, and its flag is taken back afterwards.
    if (!(params_.flags & kUseRegistrationPoint)) {
      const TPoint reg = animatedTexture_->GetFrameRegPoint(frame_);
      params_.flags |= kUseRegistrationPoint;
      params_.registrationPoint = TVec2(static_cast<float>(reg.x), static_cast<float>(reg.y));
      registrationSet = true;
    }
  }
  TSprite::GetBounds(out, p, depth);
  if (registrationSet) params_.flags &= ~kUseRegistrationPoint;
  return out;
}

bool TAnimatedSprite::HitTest(const TPoint& point, const TDrawParams& parent, int alphaThreshold, int depth) {
  // The base test may answer from the bounds without drawing, so the frame is set here already.
  if (animatedTexture_) animatedTexture_->SetFrame(frame_);
  return TSprite::HitTest(point, parent, alphaThreshold, depth);
}

// A null animation stops the current one; any other gets a new instance running on this sprite's
// clock.
void TAnimatedSprite::SetAnimation(std::shared_ptr<TAnimation> animation) {
  if (!animation) {
    StopAnimation();
    return;
  }
  instance_ = T2dAnimationInstance::Create(std::move(animation), clock_);
}

void TAnimatedSprite::PlayAnimation(const TString& timeline) {
  if (animatedTexture_) SetAnimation(animatedTexture_->GetAnimation(timeline));
}

void TAnimatedSprite::StopAnimation() {
  if (!instance_) return;
  // Stop comes before the release, since Draw may still hold its own reference to the instance.
  instance_->Stop();
  instance_.reset();
}

// Searches depth levels down and ends at the first playing instance. A child that is not an
// animated sprite is passed over together with everything below it.
bool TAnimatedSprite::IsAnimating(int depth) {
  if (instance_ && instance_->IsPlaying()) return true;
  if (depth == 0) return false;
  for (const std::shared_ptr<TSprite>& child : GetChildren()) {
    std::shared_ptr<TAnimatedSprite> animated = Cast(child);
    if (animated && animated->IsAnimating(ChildDepth(depth))) return true;
  }
  return false;
}

}  // namespace TS50
