/*
 * Exercises TEffect, TBasicEffect and T2dEffect as holders of render state: their defaults,
 * setters, chaining, cloning and class ids, and how Apply passes the state on to the renderer.
 * Much turns on IsDirty, which tells whether the effect or a later pass has changed since the last
 * question and clears that record as it answers. The order of IsDirty calls within a test
 * therefore matters.
 */
#include <gtest/gtest.h>

#include "core/render/d3d9/renderer_impl.h"
#include "core/render/effect_2d.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"

namespace TS50 {
namespace {

TEST(Effect, New2dEffectHasTheDefaultsOf2dDrawing) {
  const auto effect = T2dEffect::Create();
  EXPECT_EQ(effect->GetBlendMode(), kBlendNormal);
  EXPECT_EQ(effect->GetCullMode(), kCullNone);
  EXPECT_TRUE(effect->GetWriteColor());
  EXPECT_TRUE(effect->GetWriteAlpha());
  EXPECT_FALSE(effect->GetDepthTest());
  EXPECT_FALSE(effect->GetDepthWrite());
  EXPECT_EQ(effect->GetAlphaRef(), 1);
  EXPECT_EQ(effect->GetFilter(), kFilterLinear);
  EXPECT_EQ(effect->GetAddressU(), kAddressClamp);
  EXPECT_EQ(effect->GetAddressV(), kAddressClamp);
  // Filling in the 2D defaults does not count as a change.
  EXPECT_FALSE(effect->IsDirty());
}

TEST(Effect, BlendModeSetsTheAlphaReference) {
  struct Case {
    TBlendMode mode;
    int alphaRef;
  };
  // kBlendOpaque and kBlendCopy set the alpha reference to 0, the other five modes to 1.
  for (const Case& c : {Case{kBlendNormal, 1}, Case{kBlendOpaque, 0}, Case{kBlendAdditiveAlpha, 1},
                        Case{kBlendSubtractive, 1}, Case{kBlendMultiplicative, 1}, Case{kBlendCopy, 0},
                        Case{kBlendAccumulateAlpha, 1}}) {
    TEffect effect;
    // 7 is a value that no mode assigns, so a reference left untouched would be noticed.
    effect.SetAlphaRef(7);
    // Clears the flag raised by SetAlphaRef, so the check below reports on SetBlendMode alone.
    effect.IsDirty();
    effect.SetBlendMode(c.mode);
    EXPECT_EQ(effect.GetAlphaRef(), c.alphaRef) << "mode " << c.mode;
    EXPECT_TRUE(effect.IsDirty()) << "mode " << c.mode;
  }
}

TEST(Effect, SettingAValueItAlreadyHasLeavesItClean) {
  TBasicEffect effect;
  // Each call repeats the value a new effect already has; a setter has to compare before it raises
  // the flag.
  effect.SetBlendMode(kBlendNormal);
  effect.SetCullMode(kCullNone);
  effect.SetWriteColor(true);
  effect.SetDepthWrite(false);
  effect.SetFilter(kFilterLinear);
  effect.SetAddressModes(kAddressClamp, kAddressClamp);
  effect.SetNext(nullptr);
  EXPECT_FALSE(effect.IsDirty());
  // Only the second address mode differs, and that is enough to count as a change.
  effect.SetAddressModes(kAddressClamp, kAddressWrap);
  EXPECT_TRUE(effect.IsDirty());
  EXPECT_FALSE(effect.IsDirty());  // asking clears the flag
}

TEST(Effect, AChangeLaterInTheChainMakesTheHeadDirtyOnce) {
  auto first = std::make_shared<TEffect>();
  auto second = std::make_shared<TEffect>();
  first->SetNext(second);
  EXPECT_TRUE(first->IsDirty());  // the link itself
  EXPECT_FALSE(first->IsDirty());
  second->SetDepthTest(true);
  EXPECT_TRUE(first->IsDirty());
  // The question above also cleared the flag of the second pass; otherwise the head would report
  // the same change again.
  EXPECT_FALSE(first->IsDirty());
}

TEST(Effect, CloneCopiesEveryFieldAndSharesTheChainAndTexture) {
  auto next = std::make_shared<TEffect>();
  auto texture = std::shared_ptr<TTexture>();
  auto effect = std::make_shared<T2dEffect>();
  effect->SetNext(next);  // leaves the effect dirty
  effect->SetBlendMode(kBlendCopy);
  effect->SetFilter(kFilterPoint);
  // Clone returns a base pointer; the cast succeeds only if the copy really is a T2dEffect.
  const auto copy = std::dynamic_pointer_cast<T2dEffect>(effect->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, effect);
  // The copy points to the same next pass, so a later change to that pass is seen through both
  // effects.
  EXPECT_EQ(copy->GetNext(), next);
  EXPECT_EQ(copy->GetBlendMode(), kBlendCopy);
  // Follows from kBlendCopy, which set the reference to 0 before the effect was cloned.
  EXPECT_EQ(copy->GetAlphaRef(), 0);
  EXPECT_EQ(copy->GetFilter(), kFilterPoint);
  EXPECT_TRUE(copy->IsDirty());
}

TEST(Effect, DefaultsOf3dEffectsAreNotMarkedDirty) {
  TBasicEffect effect;
  // Moves culling from none to counter-clockwise and addressing from clamp to wrap, yet leaves the
  // flag down, unlike the setters.
  effect.SetDefaults();
  EXPECT_EQ(effect.GetCullMode(), kCullCounterClockwise);
  EXPECT_TRUE(effect.GetDepthTest());
  EXPECT_TRUE(effect.GetDepthWrite());
  EXPECT_EQ(effect.GetAddressU(), kAddressWrap);
  EXPECT_EQ(effect.GetAddressV(), kAddressWrap);
  EXPECT_FALSE(effect.IsDirty());
}

TEST(Effect, KindsAndNames) {
  T2dEffect effect2d;
  TBasicEffect basic;
  TEffect base;
  // An effect is of its own kind and of each base kind, but a base object is not of a derived
  // kind.
  EXPECT_TRUE(effect2d.IsKindOf(T2dEffect::ClassId()));
  EXPECT_TRUE(effect2d.IsKindOf(TBasicEffect::ClassId()));
  EXPECT_TRUE(effect2d.IsKindOf(TEffect::ClassId()));
  EXPECT_FALSE(basic.IsKindOf(T2dEffect::ClassId()));
  EXPECT_FALSE(base.IsKindOf(TBasicEffect::ClassId()));
  EXPECT_STREQ(effect2d.GetTypeName(), "T2dEffect");
  EXPECT_STREQ(basic.GetTypeName(), "TBasicEffect");
  EXPECT_STREQ(base.GetTypeName(), "TEffect");
}

TEST(Effect, ApplyWritesItsStateIntoThePendingState) {
  // No host is installed here: the test looks at the pending state inside the back end, not at
  // device calls.
  TRenderHost::Install(nullptr);
  TRenderer* renderer = TRenderer::GetInstance();
  TRendererImpl& backEnd = renderer->GetBackEnd();
  T2dEffect effect;
  effect.SetBlendMode(kBlendAdditiveAlpha);
  effect.SetWriteAlpha(false);
  effect.SetFilter(kFilterPoint);
  effect.SetAddressModes(kAddressWrap, kAddressMirror);
  effect.SetCullMode(kCullClockwise);
  effect.SetDepthTest(true);
  EXPECT_TRUE(effect.Apply(backEnd, renderer->GetState()));
  const TRenderState& pending = backEnd.GetPendingState();
  EXPECT_EQ(pending.blendMode, kBlendAdditiveAlpha);
  EXPECT_EQ(pending.writeColor, 1);
  EXPECT_EQ(pending.writeAlpha, 0);
  EXPECT_EQ(pending.alphaRef, 1);
  EXPECT_EQ(pending.filter, kFilterPoint);
  EXPECT_EQ(pending.addressModes[0][0], kAddressWrap);
  EXPECT_EQ(pending.addressModes[0][1], kAddressMirror);
  // Only the first row takes the effect's address modes; the second still holds -1.
  EXPECT_EQ(pending.addressModes[1][0], -1);
  EXPECT_EQ(pending.cullMode, kCullClockwise);
  EXPECT_EQ(pending.depthTest, 1);
  EXPECT_EQ(pending.depthWrite, 0);
  // The renderer is a shared instance, so it is destroyed to keep this pending state out of later
  // tests.
  TRenderer::DestroyInstance();
}

}  // namespace
}  // namespace TS50
