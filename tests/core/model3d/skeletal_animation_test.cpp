// Quaternions against the transposed formula scene files use, and skeletal animations: key lookup,
// clamping, blending between keys, bad durations and key lists, the 3D cast and the record round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/asset_manager.h"
#include "core/model3d/skeletal_animation.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

void ExpectSameRotation(const TQuat& actual, const TQuat& expected) {
  const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], sign * expected[i], 1e-5f) << i;
}

TQuat Unit(TQuat q) { return q.Normalize(); }

TEST(Quaternion, ToMatrixIsTheTransposedTextbookRotation) {
  // A quarter turn about z: the textbook matrix carries x to y; this one carries x to -y.
  const float h = std::sqrt(0.5f);
  const TMat4 m = QuatToMatrix({0.0f, 0.0f, h, h});
  const TVec3 x = m * TVec3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(x.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x.y, -1.0f, 1e-6f);
  EXPECT_NEAR(m[0].y, 1.0f, 1e-6f);
}

TEST(Quaternion, FromMatrixInvertsToMatrixOnEveryBranch) {
  // Identity and a small turn (trace > 0), then half turns about x, y and z (each axis the largest
  // diagonal element), and a general rotation.
  for (const TQuat& q : {TQuat(0, 0, 0, 1), Unit({0.1f, 0.2f, -0.1f, 0.95f}), TQuat(1, 0, 0, 0), TQuat(0, 1, 0, 0),
                         TQuat(0, 0, 1, 0), Unit({0.7f, -0.5f, 0.4f, 0.1f}), Unit({-0.2f, 0.9f, 0.3f, -0.05f})}) {
    SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
    ExpectSameRotation(QuatFromMatrix(QuatToMatrix(q)), q);
  }
}

TEST(Quaternion, ScaledMatrixComesBackAsItsRotation) {
  const TQuat q = Unit({0.3f, -0.5f, 0.2f, 0.78f});
  TMat4 m = QuatToMatrix(q);
  for (int r = 0; r < 3; ++r) m[r] = TVec4(TVec3(m[r]) * 3.0f, 5.0f + r);  // scale 3, a translation
  ExpectSameRotation(QuatFromMatrix(m), q);
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
  const TQuat q = Unit({0.1f, 0.7f, -0.3f, 0.6f});
  for (float t : {0.0f, 0.3f, 1.0f}) ExpectSameRotation(QuatSlerp(q, -q, t), q);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(QuatSlerp(q, -q, 0.5f)[i], q[i], 1e-6f);

  // Nearly equal: the normalised linear mix.
  const TQuat near = Unit({0.12f, 0.7f, -0.3f, 0.6f});
  TQuat mix = 0.75f * q + 0.25f * near;
  mix.Normalize();
  const TQuat slerped = QuatSlerp(q, near, 0.25f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(slerped[i], mix[i]);

  // Half way between identity and a half turn about z is a quarter turn.
  const TQuat quarter = QuatSlerp({0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f);
  ExpectSameRotation(quarter, {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)});
}

// Keys k: rotation identity, translation (k, 0, 0), scale (1 + k, 1, 1).
TAnimationChannel Channel(const char* bone, int keys, float offset = 0.0f) {
  TAnimationChannel channel;
  channel.boneId = bone;
  for (int k = 0; k < keys; ++k) {
    channel.rotations.push_back({0, 0, 0, 1});
    channel.translations.push_back({offset + k, 0, 0});
    channel.scales.push_back({1.0f + k, 1, 1});
  }
  return channel;
}

struct TPose {
  TQuat rotation{9, 9, 9, 9};
  TVec3 translation{9, 9, 9};
  TVec3 scale{9, 9, 9};
};

TEST(SkeletalAnimation, EvaluatesKeysSpreadOverTheDuration) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float duration;
    float time;
    float x;  // expected translation.x
  };
  // Four keys over 2 s: two keys a second, and the last key only at the very end.
  for (const Case& c : {Case{"below 0", 2.0f, -1.0f, 0.0f}, Case{"0.6 s: keys 1 and 2, f 0.2", 2.0f, 0.6f, 1.2f},
                        Case{"above the duration", 2.0f, 7.0f, 3.0f}, Case{"at the duration", 2.0f, 2.0f, 3.0f},
                        Case{"1.9 s: the last key alone", 2.0f, 1.9f, 3.0f}, Case{"duration 0", 0.0f, 0.5f, 0.0f},
                        Case{"negative duration", -2.0f, 0.5f, 0.0f}, Case{"duration NaN", kNaN, 0.5f, 0.0f},
                        Case{"infinite duration", std::numeric_limits<float>::infinity(), 3.0f, 0.0f},
                        Case{"endless time and duration", std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity(), 0.0f},
                        Case{"time NaN", 2.0f, kNaN, 0.0f}}) {
    SCOPED_TRACE(c.name);
    TSkeletalAnimation animation("walk", {Channel("hip", 4)}, c.duration);
    TPose pose;
    ASSERT_TRUE(animation.Evaluate("hip", c.time, pose.rotation, pose.translation, pose.scale));
    EXPECT_NEAR(pose.translation.x, c.x, 1e-5f);
    EXPECT_NEAR(pose.scale.x, 1.0f + c.x, 1e-5f);
    EXPECT_EQ(pose.rotation, TQuat(0, 0, 0, 1));
  }
}

TEST(SkeletalAnimation, ChannelsFrameCountAndMissingBones) {
  // The first channel has one key, the second five; a second channel of "hip" is never used.
  TSkeletalAnimation animation("walk", {Channel("hip", 1, 10.0f), Channel("knee", 5), Channel("hip", 3, 20.0f)}, 2.5f);
  EXPECT_EQ(animation.GetFrameCount(), 5);
  EXPECT_FLOAT_EQ(animation.GetFramesPerSecond(), 2.0f);

  for (float time : {0.0f, 1.3f, 9.0f}) {
    TPose pose;
    ASSERT_TRUE(animation.Evaluate("hip", time, pose.rotation, pose.translation, pose.scale));
    EXPECT_EQ(pose.translation, TVec3(10, 0, 0)) << time;
  }
  TPose untouched;
  EXPECT_FALSE(animation.Evaluate("elbow", 1.0f, untouched.rotation, untouched.translation, untouched.scale));
  EXPECT_EQ(untouched.translation, TVec3(9, 9, 9));
  EXPECT_EQ(untouched.rotation, TQuat(9, 9, 9, 9));

  TSkeletalAnimation oneKey("still", {Channel("hip", 1)}, 1.0f);
  EXPECT_EQ(oneKey.GetFrameCount(), 0);
}

TEST(SkeletalAnimation, ShortKeyListsAreEvenedAndEmptyChannelsDropped) {
  TLogCapture log;
  TAnimationChannel shortTranslations = Channel("hip", 4);
  shortTranslations.translations.resize(2);
  TAnimationChannel noScales = Channel("knee", 3);
  noScales.scales.clear();
  TSkeletalAnimation animation("walk", {shortTranslations, noScales}, 2.0f);

  ASSERT_EQ(animation.GetChannels().size(), 1u);
  EXPECT_EQ(animation.GetChannels()[0].GetKeyCount(), 2);
  EXPECT_TRUE(log.Mentions("TSkeletalAnimation : walk drops the channel of bone knee"));
  TPose pose;
  EXPECT_FALSE(animation.Evaluate("knee", 1.0f, pose.rotation, pose.translation, pose.scale));
  // Two keys over 2 s: 1.9 s lies on key 1 alone, read within the evened lists.
  ASSERT_TRUE(animation.Evaluate("hip", 1.9f, pose.rotation, pose.translation, pose.scale));
  EXPECT_EQ(pose.translation, TVec3(1, 0, 0));
}

// Stands for another animation, as proxies do.
class TProxyAnimation : public TAnimation {
 public:
  explicit TProxyAnimation(std::shared_ptr<TAnimation> target) : TAnimation("proxy"), target_(std::move(target)) {}
  std::shared_ptr<TAnimation> GetProxiedAnimation() const override { return target_; }
  float GetDuration() const override { return 0.0f; }

 private:
  std::shared_ptr<TAnimation> target_;
};

TEST(SkeletalAnimation, CastFindsThe3dAnimationThroughProxies) {
  auto skeletal = std::make_shared<TSkeletalAnimation>("walk", std::vector<TAnimationChannel>{}, 1.0f);
  EXPECT_EQ(T3dAnimation::Cast(skeletal), skeletal);
  auto proxy = std::make_shared<TProxyAnimation>(std::make_shared<TProxyAnimation>(skeletal));
  EXPECT_EQ(T3dAnimation::Cast(proxy), skeletal);
  EXPECT_EQ(T3dAnimation::Cast(std::make_shared<TKeyFramedAnimation>("flat", 100)), nullptr);
  EXPECT_EQ(T3dAnimation::Cast(std::make_shared<TProxyAnimation>(nullptr)), nullptr);
  EXPECT_EQ(T3dAnimation::Cast(nullptr), nullptr);
  EXPECT_TRUE(skeletal->IsKindOf(TAnimation::ClassId()));
  EXPECT_EQ(skeletal->GetLoadState(), TAssetLoadState::kLoaded);
}

TEST(SkeletalAnimation, SerializeAndReadBack) {
  TAssetManager manager;
  TAnimationChannel turning = Channel("knee", 3);
  turning.rotations[1] = Unit({0.1f, 0.2f, 0.3f, 0.9f});
  TSkeletalAnimation animation("walk", {Channel("hip", 2), turning}, 1.5f);
  TsProtoBuf::SkeletalAnimation written;
  animation.Serialize(&written);

  TsProtoBuf::SkeletalAnimation read;
  ASSERT_TRUE(read.ParseFromString(written.SerializeAsString()));
  const std::shared_ptr<TSkeletalAnimation> back = TSkeletalAnimation::CreateFromProto("scenes/town", read);
  EXPECT_EQ(manager.FindAsset("scenes/town<walk>"), back);
  EXPECT_EQ(back->GetName(), TString("walk"));
  EXPECT_EQ(back->GetDuration(), 1.5f);
  ASSERT_EQ(back->GetChannels().size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    const TAnimationChannel& expected = animation.GetChannels()[c];
    const TAnimationChannel& actual = back->GetChannels()[c];
    EXPECT_EQ(actual.boneId, expected.boneId);
    EXPECT_EQ(actual.rotations, expected.rotations);
    EXPECT_EQ(actual.translations, expected.translations);
    EXPECT_EQ(actual.scales, expected.scales);
  }

  // An empty record gives an animation with no channels and duration 0.
  const auto empty = TSkeletalAnimation::CreateFromProto("scenes/town", TsProtoBuf::SkeletalAnimation());
  EXPECT_TRUE(empty->GetChannels().empty());
  EXPECT_EQ(empty->GetDuration(), 0.0f);
}

}  // namespace
}  // namespace TS50
