// Sprites: combining draw parameters, child order and ownership, bounds, drawing through the
// renderer, the alpha hit test on the software device, and animated sprites playing a timeline.
#include <gtest/gtest.h>

#include "core/base/settings.h"
#include "core/graphics2d/animation_instance.h"
#include "core/graphics2d/sprite.h"
#include "tests/core/graphics2d/animation_fixture.h"

namespace TS50 {
namespace {

// Builds textures, animated sprites and frames on top of the animation fixture, so the tests can
// compare single pixels with known colours. The depth passed to drawing, bounds and hit tests is
// the number of levels below the sprite to include: 0 is the sprite alone and -1 sets no limit.
class SpriteTest : public TAnimationFixture {
 protected:
  // A solid opaque square texture.
  std::shared_ptr<TTexture> Solid(int size, uint32_t colour) {
    return MakeTexture(size, size, std::vector<uint32_t>(static_cast<size_t>(size * size), colour));
  }

  // Clears to opaque black first, so 0xFF000000 at a pixel means that nothing was drawn there. If
  // the frame cannot begin, the assertion returns before anything is drawn or ended.
  void DrawFrame(TSprite& root, const TDrawParams& params, int depth) {
    ClearScreen(0xFF000000);
    ASSERT_TRUE(Begin2dFrame());
    root.Draw(params, depth);
    End2dFrame();
  }

  // The animation is set up before the texture is fetched by its path, since the fetch needs it to
  // be there.
  std::shared_ptr<TAnimatedSprite> AnimatedWalk(int frames) {
    UseAnimation("walk", frames, {});
    auto sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(TAnimatedTexture::Get("anim/walk.xml", true));
    return sprite;
  }
};

// Transforms are chained, alpha is multiplied, flags set on both sides cancel out, and the blend
// mode comes from the parent only when the sprite has none of its own.
TEST_F(SpriteTest, CombiningDrawParameters) {
  TDrawParams parent(TVec2(10.0f, 20.0f), 0.5f, 2.0f, kFlipHorizontal | kFlipVertical);
  parent.blendMode = 3;
  // Green is 0 here and 1 in the default colour, so the check on green below would show an
  // inherited colour.
  parent.color = TColor(1.0f, 0.0f, 0.0f, 1.0f);
  struct TCase {
    const char* what;
    TDrawParams own;
    TVec2 point;     // carried by the combined transform
    TVec2 expected;  // to here
    float alpha;
    int32_t flags;
    int32_t blend;
  };
  // Shares the horizontal flip with the parent. Two flips undo each other, which leaves the
  // vertical flip and the source-rectangle flag. The alphas give 0.5 * 0.5 = 0.25.
  TDrawParams moved(TVec2(1.0f, 0.0f), 0.5f, 1.0f, kFlipHorizontal | kUseSourceRect);
  TDrawParams blended(TVec2(), 1.0f, 1.0f, 0);
  blended.blendMode = 1;
  const TCase cases[] = {
      // Own transform first (move by 1), then the parent's (scale 2, move by (10, 20)).
      {"own then parent", moved, TVec2(1.0f, 1.0f), TVec2(14.0f, 22.0f), 0.25f, kFlipVertical | kUseSourceRect, 3},
      {"own blend mode kept", blended, TVec2(), TVec2(10.0f, 20.0f), 0.5f, kFlipHorizontal | kFlipVertical, 1},
  };
  for (const TCase& test : cases) {
    const TDrawParams combined = test.own.Combine(parent);
    // For the first case (1, 1) moves to (2, 1), is scaled to (4, 2) and then moved to (14, 22).
    // The parent's transform applied first would give another point.
    const TVec2 carried = test.point * combined.transform;
    EXPECT_FLOAT_EQ(carried.x, test.expected.x) << test.what;
    EXPECT_FLOAT_EQ(carried.y, test.expected.y) << test.what;
    EXPECT_FLOAT_EQ(combined.alpha, test.alpha) << test.what;
    EXPECT_EQ(combined.flags, test.flags) << test.what;
    EXPECT_EQ(combined.blendMode, test.blend) << test.what;
    // Colour is not inherited.
    EXPECT_EQ(combined.color.g, 1.0f) << test.what;
  }
}

TEST_F(SpriteTest, ChildrenSortByLayerStablyAndMoveBetweenParents) {
  auto parent = TSprite::Create(0);
  auto other = TSprite::Create(0);
  auto a = TSprite::Create(1), b = TSprite::Create(-1), c = TSprite::Create(1), d = TSprite::Create(0);
  for (const auto& child : {a, b, c, d}) parent->AddChild(child);
  // Adding a child its parent already has neither duplicates it nor moves it behind c, which
  // shares its layer.
  parent->AddChild(a);
  std::vector<TSprite*> order;
  for (const auto& child : parent->GetChildren()) order.push_back(child.get());
  EXPECT_EQ(order, (std::vector<TSprite*>{b.get(), d.get(), a.get(), c.get()}));

  // Adding a child to another parent takes it out of the first, so a sprite has one parent at a
  // time.
  other->AddChild(a);
  EXPECT_EQ(parent->GetChildren().Size(), 3);
  EXPECT_EQ(a->GetParent(), other.get());
  EXPECT_TRUE(other->RemoveChild(a));
  EXPECT_FALSE(other->RemoveChild(a));
  EXPECT_EQ(a->GetParent(), nullptr);
}

TEST_F(SpriteTest, ACycleIsRefusedAndADeadParentLeavesNoDanglingPointer) {
  auto root = TSprite::Create(0);
  auto child = TSprite::Create(0);
  auto grandchild = TSprite::Create(0);
  root->AddChild(child);
  child->AddChild(grandchild);
  // Would close a loop from root through child and grandchild back to root. The next line tries
  // the shortest loop, a sprite in itself.
  grandchild->AddChild(root);
  child->AddChild(child);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_TRUE(grandchild->GetChildren().IsEmpty());
  EXPECT_TRUE(log_.Mentions("cannot become a child of itself or of its descendant"));
  TRect bounds;
  // An unlimited walk down the tree: it would not end if either loop had been accepted.
  EXPECT_EQ(root->GetBounds(bounds, TDrawParams(), -1), TSprite::kEmptyBounds);

  // The child outlives its parent; adding it elsewhere must not reach the dead parent.
  root.reset();
  EXPECT_EQ(child->GetParent(), nullptr);
  auto next = TSprite::Create(0);
  next->AddChild(child);
  EXPECT_EQ(child->GetParent(), next.get());
}

// The count is kept as text in a setting and includes animated sprites. It follows destruction
// too, which the inner scope forces before the second check.
TEST_F(SpriteTest, TheLiveCountIsPublished) {
  {
    auto a = TSprite::Create(0);
    auto b = TAnimatedSprite::Create(0);
    EXPECT_EQ(GetSetting("current_sprite_count", ""), TString("2"));
  }
  EXPECT_EQ(GetSetting("current_sprite_count", ""), TString("0"));
  EXPECT_EQ(TSprite::GetLiveCount(), 0);
}

TEST_F(SpriteTest, BoundsOfNestedSpritesUniteTheirQuads) {
  auto root = TSprite::Create(0);
  TRect bounds;
  EXPECT_EQ(root->GetBounds(bounds, TDrawParams(), -1), TSprite::kEmptyBounds);
  auto child = TSprite::Create(0, Solid(4, 0xFFFF0000));
  child->GetDrawParams() = TDrawParams(TVec2(10.0f, 10.0f), 1.0f, 1.0f, 0);
  root->AddChild(child);
  // Centred on its position without a registration point.
  EXPECT_EQ(root->GetBounds(bounds, TDrawParams(), -1), TRect(8, 8, 12, 12));
  // Depth 0 leaves the child out, and the root has no texture of its own to give it bounds.
  EXPECT_EQ(root->GetBounds(bounds, TDrawParams(), 0), TSprite::kEmptyBounds);
  // Hiding a sprite does not take it out of the bounds: the result is the same square, moved by 1.
  child->SetVisible(false);
  EXPECT_EQ(root->GetBounds(bounds, TDrawParams(TVec2(1.0f, 0.0f), 1.0f, 1.0f, 0), -1), TRect(9, 8, 13, 12));

  // Animated sprites take their frame's registration point (here its centre, (2, 2)) and transform.
  auto walker = AnimatedWalk(2);
  auto nested = TAnimatedSprite::Create(0);
  nested->SetTexture(walker->GetAnimatedTexture());
  // Within the walker at (5, 5) this lands at (25, 5) and covers (23, 3) to (27, 7). United with
  // the walker's own (3, 3) to (7, 7) that makes (3, 3) to (27, 7).
  nested->GetDrawParams() = TDrawParams(TVec2(20.0f, 0.0f), 1.0f, 1.0f, 0);
  walker->AddChild(nested);
  walker->GetDrawParams() = TDrawParams(TVec2(5.0f, 5.0f), 1.0f, 1.0f, 0);
  EXPECT_EQ(walker->GetBounds(bounds, TDrawParams(), -1), TRect(3, 3, 27, 7));
  // The registration point is used for the calculation without leaving its flag set in the
  // sprite's own parameters.
  EXPECT_EQ(walker->GetDrawParams().flags & kUseRegistrationPoint, 0);
}

TEST_F(SpriteTest, NegativeLayersDrawBehindTheParentAndDepthLimitsTheLevels) {
  auto root = TSprite::Create(0, Solid(4, 0xFFFF0000));
  auto behind = TSprite::Create(-1, Solid(4, 0xFF00FF00));
  // Eight pixels wide around (10, 10), so it covers 6 to 13 on each axis while the 4-pixel sprites
  // cover 8 to 11. The pixel at (6, 6) therefore belongs to this sprite alone.
  auto wide = TSprite::Create(-1, Solid(8, 0xFF0000FF));
  root->AddChild(behind);
  behind->AddChild(wide);
  const TDrawParams at(TVec2(10.0f, 10.0f), 1.0f, 1.0f, 0);
  DrawFrame(*root, at, -1);
  EXPECT_EQ(PixelAt(10, 10), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(6, 6), 0xFF0000FFu);
  // One level reaches behind but not its child wide, so (6, 6) keeps the background.
  DrawFrame(*root, at, 1);
  EXPECT_EQ(PixelAt(6, 6), 0xFF000000u);
  // Layer 0 already draws over the parent; only negative layers go behind it.
  auto front = TSprite::Create(0, Solid(4, 0xFFFFFFFF));
  root->AddChild(front);
  DrawFrame(*root, at, 1);
  EXPECT_EQ(PixelAt(10, 10), 0xFFFFFFFFu);
  DrawFrame(*root, at, 0);
  EXPECT_EQ(PixelAt(10, 10), 0xFFFF0000u);
  // A hidden parent hides its children as well: front would otherwise still cover this pixel.
  root->SetVisible(false);
  DrawFrame(*root, at, -1);
  EXPECT_EQ(PixelAt(10, 10), 0xFF000000u);
}

TEST_F(SpriteTest, AlphaHitTestReadsThePixelUnderThePoint) {
  auto sprite = AnimatedWalk(1);
  const TDrawParams at(TVec2(10.0f, 10.0f), 1.0f, 1.0f, 0);
  // The frame covers (8, 8) to (12, 12); its top-left pixel is transparent.
  struct TCase {
    TPoint point;
    int threshold;
    bool hit;
  };
  // A pixel hits when its alpha is at least the threshold, so the transparent corner fails at 1
  // and passes at 0. The right and bottom edges at 12 lie outside, and a negative threshold does
  // not turn a point out there into a hit.
  const TCase cases[] = {{{9, 9}, 1, true},    {{8, 8}, 1, false},  {{8, 8}, 0, true},   {{8, 8}, -1, true},
                         {{11, 11}, 255, true}, {{12, 9}, -1, false}, {{9, 12}, -1, false}, {{7, 9}, 1, false}};
  for (const TCase& test : cases) {
    EXPECT_EQ(sprite->HitTest(test.point, at, test.threshold, -1), test.hit)
        << test.point.x << "," << test.point.y << " threshold " << test.threshold;
  }
  // Being hidden rules out a hit even at threshold -1.
  sprite->SetVisible(false);
  EXPECT_FALSE(sprite->HitTest(TPoint(9, 9), at, -1, -1));
  sprite->SetVisible(true);
  // Not while another drawing block is open.
  ASSERT_TRUE(Begin2dFrame());
  EXPECT_FALSE(sprite->HitTest(TPoint(9, 9), at, 1, -1));
  End2dFrame();
  // The hit-test target goes with the last sprite and comes back with the next test.
  sprite.reset();
  auto again = AnimatedWalk(1);
  EXPECT_TRUE(again->HitTest(TPoint(9, 9), at, 1, -1));
}

TEST_F(SpriteTest, AnAnimatedSpriteInATreePlaysItsTimelineThroughTheRenderer) {
  auto root = TSprite::Create(0);
  auto walker = AnimatedWalk(3);
  // The test sets the time on this clock by hand, so the frames do not depend on how fast it runs.
  walker->SetClock(clock_);
  root->AddChild(walker);
  EXPECT_EQ(walker->GetFrameCount(), 3);
  walker->PlayAnimation("main");
  EXPECT_TRUE(walker->IsAnimating(0));
  auto animatedRoot = TAnimatedSprite::Create(0);
  // Moves the walker out of root. The new parent has no animation of its own, so it counts as
  // animating only when one level of children is included.
  animatedRoot->AddChild(walker);
  EXPECT_FALSE(animatedRoot->IsAnimating(0));
  EXPECT_TRUE(animatedRoot->IsAnimating(1));

  const TDrawParams at(TVec2(10.0f, 10.0f), 1.0f, 1.0f, 0);
  for (int frame = 0; frame < 3; ++frame) {
    // Each frame lasts 50 ms: times 1000, 1050 and 1100 show frames 0, 1 and 2.
    clock_->now = 1000 + frame * 50;
    DrawFrame(*animatedRoot, at, -1);
    EXPECT_EQ(walker->GetFrame(), frame);
    EXPECT_EQ(PixelAt(10, 10), kFrameColors[frame]) << frame;
  }
  clock_->now = 1150;
  // Drawing moves the timeline on. At 150 ms the three frames are over, so playing stops and the
  // last frame stays on screen.
  DrawFrame(*animatedRoot, at, -1);
  EXPECT_FALSE(walker->IsAnimating(0));
  EXPECT_EQ(PixelAt(10, 10), kFrameColors[2]);

  // A name the texture does not have also drops the instance that played before.
  walker->PlayAnimation("missing");
  EXPECT_EQ(walker->GetAnimationInstance(), nullptr);
}

TEST_F(SpriteTest, SetFrameBoundsOnAnimatedSprites) {
  auto walker = AnimatedWalk(3);
  auto texture = walker->GetAnimatedTexture();
  walker->SetFrame(2);
  EXPECT_EQ(texture->GetFrame(), 2);
  // Below -1 the call is ignored and the frame stays at 2.
  walker->SetFrame(-2);
  EXPECT_EQ(walker->GetFrame(), 2);
  // Past the last of three frames, the sprite keeps the number it was given while the texture
  // stays on its valid frame 2. The two can therefore differ.
  walker->SetFrame(5);
  EXPECT_EQ(walker->GetFrame(), 5);
  EXPECT_EQ(texture->GetFrame(), 2);
  // -1 is accepted, unlike -2, and is passed on to the texture.
  walker->SetFrame(-1);
  EXPECT_EQ(texture->GetFrame(), -1);
  // A plain texture is no animated texture.
  walker->SetTexture(Solid(2, 0xFFFFFFFF));
  EXPECT_EQ(walker->GetAnimatedTexture(), nullptr);
  EXPECT_EQ(walker->GetFrameCount(), 1);
  EXPECT_EQ(TAnimatedSprite::Cast(TSprite::Create(0)), nullptr);
  EXPECT_EQ(TAnimatedSprite::Cast(walker), walker);
}

}  // namespace
}  // namespace TS50
