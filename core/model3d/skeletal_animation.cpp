/*
 * Turns channel records into evened key lists and samples them for one bone at a given time. The
 * constructor leaves every kept channel with three lists of equal, non-zero length, and Evaluate
 * and Serialize rely on that when they index all three by the rotation count. Evaluate converts
 * time to a key position with one frame rate for the whole animation, then blends the two
 * neighbouring keys.
 */
#include "core/model3d/skeletal_animation.h"

#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/model3d/child_asset.h"
#include "core/model3d/schema_conversions.h"

namespace TS50 {

std::shared_ptr<T3dAnimation> T3dAnimation::Cast(const std::shared_ptr<TAnimation>& animation) {
  // A proxy chain that loops back on itself must not hang the caller.
  constexpr int kMaxProxyDepth = 64;
  // Each step either finds a 3D animation or moves to the proxied one; an empty link ends the
  // walk.
  std::shared_ptr<TAnimation> current = animation;
  for (int depth = 0; current && depth < kMaxProxyDepth; ++depth) {
    if (current->IsOfType(ClassId())) return std::static_pointer_cast<T3dAnimation>(current);
    current = current->GetProxiedAnimation();
  }
  return nullptr;
}

TSkeletalAnimation::TSkeletalAnimation(const TString& name, std::vector<TAnimationChannel> channels, float duration)
    : T3dAnimation(name), duration_(duration) {
  for (TAnimationChannel& channel : channels) {
    // Lists of 10, 8 and 9 keys keep 8, since a key needs all three parts.
    const size_t keys = std::min({channel.rotations.size(), channel.translations.size(), channel.scales.size()});
    if (keys == 0) {
      DebugLog(TString::Format("TSkeletalAnimation : %s drops the channel of bone %s, which has no complete key",
                               name, channel.boneId));
      continue;
    }
    // Trimming all three here is what lets GetKeyCount look at the rotations alone.
    channel.rotations.resize(keys);
    channel.translations.resize(keys);
    channel.scales.resize(keys);
    channels_.push_back(std::move(channel));
  }
  SetLoadState(TAssetLoadState::kLoaded);
}

void BuildAnimationChannel(const TsProtoBuf::SkeletalAnimation::AnimationChannel& message, TAnimationChannel& channel) {
  channel.boneId = message.bone().c_str();
  channel.rotations.assign(message.rotations_size(), TQuat());
  channel.translations.assign(message.translations_size(), TVec3());
  channel.scales.assign(message.scales_size(), TVec3());
  for (int k = 0; k < message.rotations_size(); ++k) Vec4FromProto(message.rotations(k).xyzw(), channel.rotations[k]);
  for (int k = 0; k < message.translations_size(); ++k) Vec3FromProto(message.translations(k), channel.translations[k]);
  for (int k = 0; k < message.scales_size(); ++k) Vec3FromProto(message.scales(k), channel.scales[k]);
}

std::shared_ptr<TSkeletalAnimation> TSkeletalAnimation::CreateFromProto(const TString& baseName,
                                                                        const TsProtoBuf::SkeletalAnimation& message) {
  std::vector<TAnimationChannel> channels(message.channels_size());
  for (int i = 0; i < message.channels_size(); ++i) BuildAnimationChannel(message.channels(i), channels[i]);
  const TString name = message.name().c_str();
  auto animation = std::make_shared<TSkeletalAnimation>(name, std::move(channels), message.duration());
  RegisterChildAsset(baseName, name, animation);
  return animation;
}

void TSkeletalAnimation::Serialize(google::protobuf::MessageLite* message) {
  // The static_cast below checks nothing at run time, so the type name has to match first.
  if (message == nullptr || message->GetTypeName() != TsProtoBuf::SkeletalAnimation::default_instance().GetTypeName()) {
    DebugLog(TString::Format("TSkeletalAnimation : %s cannot be written into that record", GetName()));
    return;
  }
  Serialize(*static_cast<TsProtoBuf::SkeletalAnimation*>(message));
}

void TSkeletalAnimation::Serialize(TsProtoBuf::SkeletalAnimation& message) const {
  message.set_name(GetName().CStr());
  message.set_duration(duration_);
  for (const TAnimationChannel& channel : channels_) {
    // Channels are appended: a record that already holds some keeps them in front of these.
    TsProtoBuf::SkeletalAnimation::AnimationChannel* record = message.add_channels();
    record->set_bone(channel.boneId.CStr());
    for (int k = 0; k < channel.GetKeyCount(); ++k) {
      Vec4ToProto(channel.rotations[k], *record->add_rotations()->mutable_xyzw());
      Vec3ToProto(channel.translations[k], *record->add_translations());
      Vec3ToProto(channel.scales[k], *record->add_scales());
    }
  }
}

int TSkeletalAnimation::GetFrameCount() const {
  // A single key is a constant pose and says nothing about the rate, so such channels are passed
  // over.
  for (const TAnimationChannel& channel : channels_)
    if (channel.GetKeyCount() >= 2) return channel.GetKeyCount();
  return 0;
}

float TSkeletalAnimation::GetFramesPerSecond() const {
  // The negated comparison also catches a duration that is not a number.
  if (!(duration_ > 0.0f) || !std::isfinite(duration_)) return 0.0f;
  return static_cast<float>(GetFrameCount()) / duration_;
}

bool TSkeletalAnimation::Evaluate(const TString& boneId, float time, TQuat& rotation, TVec3& translation,
                                  TVec3& scale) const {
  // The argument order matters: std::min and std::max return their first argument when a
  // comparison with a non-number fails, so such a time passes through to the isfinite test below
  // instead of turning into a bound.
  float t = std::min(time, duration_);
  t = std::max(t, 0.0f);
  // When two channels name the same bone, the first one wins.
  const auto found = std::find_if(channels_.begin(), channels_.end(),
                                  [&](const TAnimationChannel& channel) { return channel.boneId.Compare(boneId) == 0; });
  if (found == channels_.end()) return false;
  const TAnimationChannel& channel = *found;
  const int n = channel.GetKeyCount();
  // A time that is not a number, or an endless one at rate 0, evaluates key 0.
  float x = GetFramesPerSecond() * t;
  if (!std::isfinite(x)) x = 0.0f;
  // Capped at n before the cast, because converting a float outside int's range is undefined. With
  // 30 keys over 2 seconds the rate is 15, so time 1.5 gives x = 22.5 and keys 22 and 23, half and
  // half. The rate may come from another channel, so x can lie well past this channel's last key.
  const int i = n < 2 ? 0 : std::clamp(static_cast<int>(std::min(x, static_cast<float>(n))), 0, n - 1);
  const int j = std::clamp(i + 1, 0, n - 1);
  // Reached by a single-key channel and from the last key onwards. In the same example, x from 29
  // to 30 holds key 29 with no blend back to key 0.
  if (i == j) {
    rotation = channel.rotations[i];
    translation = channel.translations[i];
    scale = channel.scales[i];
    return true;
  }
  const float f = x - static_cast<float>(i);
  // Rotations follow the arc between the keys; translation and scale are blended linearly.
  rotation = QuatSlerp(channel.rotations[i], channel.rotations[j], f);
  translation = f * channel.translations[j] + (1.0f - f) * channel.translations[i];
  scale = f * channel.scales[j] + (1.0f - f) * channel.scales[i];
  return true;
}

}  // namespace TS50
