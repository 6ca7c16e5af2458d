// Skeletal animations: per bone, rotation, translation and scale keys spread evenly over a duration;
// skeletons ask for one bone's pose at a time.
#pragma once

#include <memory>
#include <vector>

#include "core/base/string.h"
#include "core/graphics2d/animation.h"
#include "core/model3d/quaternion.h"
#include "schema/skeletalanimation.pb.h"

namespace TS50 {

// Key k of the three lists belongs together.
struct TAnimationChannel {
  TString boneId;  // matched against a bone's id, not its name
  std::vector<TQuat> rotations;
  std::vector<TVec3> translations;
  std::vector<TVec3> scales;

  int GetKeyCount() const { return static_cast<int>(rotations.size()); }
};

// The animation kind skeletons pose from.
class T3dAnimation : public TAnimation {
 public:
  using TAnimation::TAnimation;
  TS50_ASSET_KIND(T3dAnimation, TAnimation)

  // The animation itself when it is a 3D one, else its proxied animation followed; empty when the
  // chain ends without one.
  static std::shared_ptr<T3dAnimation> Cast(const std::shared_ptr<TAnimation>& animation);

  // True when a channel animates that bone id; the outputs are written only then.
  virtual bool Evaluate(const TString& boneId, float time, TQuat& rotation, TVec3& translation,
                        TVec3& scale) const = 0;
};

class TSkeletalAnimation : public T3dAnimation {
 public:
  // Each channel keeps as many keys as the shortest of its three lists holds; a channel left without
  // keys is dropped, logged. Created loaded.
  TSkeletalAnimation(const TString& name, std::vector<TAnimationChannel> channels, float duration);
  TS50_ASSET_KIND(TSkeletalAnimation, T3dAnimation)

  // Built from a scene-file record and registered as "base<name>". Never fails.
  static std::shared_ptr<TSkeletalAnimation> CreateFromProto(const TString& baseName,
                                                             const TsProtoBuf::SkeletalAnimation& message);

  bool DoLoad() override { return GetLoadState() == TAssetLoadState::kLoaded; }
  float GetDuration() const override { return duration_; }
  // Expects a TsProtoBuf::SkeletalAnimation; any other record is left alone, logged.
  void Serialize(google::protobuf::MessageLite* message) override;
  void Serialize(TsProtoBuf::SkeletalAnimation& message) const;
  // Times are held to 0..duration; a duration that is not a positive finite number gives key 0.
  bool Evaluate(const TString& boneId, float time, TQuat& rotation, TVec3& translation,
                TVec3& scale) const override;

  // The key count of the first channel with at least two keys; 0 when none has.
  int GetFrameCount() const;
  // Frame count over duration; 0 for a duration that is not a positive finite number.
  float GetFramesPerSecond() const;
  const std::vector<TAnimationChannel>& GetChannels() const { return channels_; }

 private:
  std::vector<TAnimationChannel> channels_;
  float duration_;
};

// One channel from its record; the lists are copied as they stand (the animation evens them).
void BuildAnimationChannel(const TsProtoBuf::SkeletalAnimation::AnimationChannel& message, TAnimationChannel& channel);

}  // namespace TS50
