// Animations: the asset base of every animation kind (the 2D key-framed timelines here and the 3D
// layer's skeletal animations), the interface of a 2D timeline and its key-framed implementation.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/string.h"
#include "core/base/vectorlist.h"

namespace google::protobuf {
class MessageLite;
}

namespace TS50 {

class TAnimatedTexture;

// Key-frame times below 0 are markers, not milliseconds.
inline constexpr int kTimePause = -1;
inline constexpr int kTimeDefault = -2;

class TAnimation : public TAsset {
 public:
  explicit TAnimation(const TString& name) : name_(name) {}

  static TClassId ClassId();
  const char* GetClassName() const override { return "TAnimation"; }
  // Its own and TAsset's class ids; otherwise whatever the proxied animation answers.
  bool IsKindOf(TClassId id) const override;
  // Its own and TAsset's class ids only.
  bool IsOfType(TClassId id) const override;

  // The animation this one stands for; none here.
  virtual std::shared_ptr<TAnimation> GetProxiedAnimation() const { return nullptr; }
  // Seconds.
  virtual float GetDuration() const = 0;
  // Writes the animation into a scene-file record; 2D animations have nothing to write.
  virtual void Serialize(google::protobuf::MessageLite* /*message*/) {}

  const TString& GetName() const { return name_; }

  // Milliseconds of a key-frame time: a pause counts 0, the default time is defaultTime, or
  // defaultFrameTime when that is the default marker too.
  static int ResolveTime(int time, int defaultTime, int defaultFrameTime);

 private:
  TString name_;
};

enum TKeyFrameKind : int {
  kKeyFrame = 0,  // show a frame
  kKeyJumpTo = 1,
  kKeySwitchTimeline = 2,
  kKeyLua = 3,
  kKeyDelay = 4,  // wait without changing the frame
  kKeyComment = 5,
};

struct T2dKeyFrame {
  int time = kTimePause;
  int frame = 0;  // 0-based frame of the animated texture
  int kind = kKeyDelay;
  TString name;  // a jump target
  // Jump: "index;name" once resolved; switch: the timeline; Lua: the code; comment: the text.
  TString argument;

  // Milliseconds this key frame lasts: jumps, switches and Lua take none by themselves.
  int GetTime(int defaultTime, int defaultFrameTime) const;
};

class T2dAnimation : public TAnimation {
 public:
  using TAnimation::TAnimation;

  static TClassId ClassId();
  const char* GetClassName() const override { return "T2dAnimation"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TAnimation::IsKindOf(id); }
  bool IsOfType(TClassId id) const override { return IsKindOf(id); }

  virtual const TQmVectorList<T2dKeyFrame>& GetKeyFrames() const = 0;
  // The first key frame of that name; -1 when none.
  virtual int FindKeyFrame(const TString& name) const = 0;
  virtual int GetDefaultFrameTime() const = 0;
  virtual void SetDefaultFrameTime(int ms) = 0;
  // The texture whose file described the timeline; empty once it is gone.
  virtual std::shared_ptr<TAnimatedTexture> GetOwnerTexture() const = 0;
};

class TKeyFramedAnimation : public T2dAnimation {
 public:
  TKeyFramedAnimation(const TString& name, int defaultFrameTime)
      : T2dAnimation(name), defaultFrameTime_(defaultFrameTime) {}

  static TClassId ClassId();
  const char* GetClassName() const override { return "TKeyFramedAnimation"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || T2dAnimation::IsKindOf(id); }
  bool IsOfType(TClassId id) const override { return IsKindOf(id); }

  float GetDuration() const override { return duration_; }
  const TQmVectorList<T2dKeyFrame>& GetKeyFrames() const override { return keyFrames_; }
  int FindKeyFrame(const TString& name) const override;
  int GetDefaultFrameTime() const override { return defaultFrameTime_; }
  void SetDefaultFrameTime(int ms) override;
  std::shared_ptr<TAnimatedTexture> GetOwnerTexture() const override { return owner_.lock(); }

  void AddKeyFrame(const T2dKeyFrame& keyFrame) { keyFrames_.PushBack(keyFrame); }
  void SetOwnerTexture(const std::shared_ptr<TAnimatedTexture>& owner) { owner_ = owner; }
  // Turns jump targets given by name into "index;name" (an unknown name jumps to 0, logged), then
  // computes the duration. Run once after the timeline is read.
  void ResolveFrameNames();
  // Seconds of the frame and delay key frames, pauses counting 0.
  void ComputeDuration();

 private:
  TQmVectorList<T2dKeyFrame> keyFrames_;
  float duration_ = 0.0f;
  int defaultFrameTime_;
  std::weak_ptr<TAnimatedTexture> owner_;
};

}  // namespace TS50
