/*
 * Gives animations their class ids and turns a timeline's times and jump names into the form
 * playback needs. Key frames are added first; ResolveFrameNames then rewrites jump targets to
 * indexes and has ComputeDuration sum the length. That sum goes through T2dKeyFrame::GetTime,
 * which leaves the marker values to TAnimation::ResolveTime.
 */
#include "core/graphics2d/animation.h"

#include "core/base/log.h"

namespace TS50 {

TClassId TAnimation::ClassId() { return reinterpret_cast<TClassId>(&TAnimation::ClassId); }
TClassId T2dAnimation::ClassId() { return reinterpret_cast<TClassId>(&T2dAnimation::ClassId); }
TClassId TKeyFramedAnimation::ClassId() { return reinterpret_cast<TClassId>(&TKeyFramedAnimation::ClassId); }

bool TAnimation::IsOfType(TClassId id) const { return id == ClassId() || TAsset::IsKindOf(id); }

bool TAnimation::IsKindOf(TClassId id) const {
  // Qualified: subclasses forward IsOfType to IsKindOf, which would come back here.
  if (TAnimation::IsOfType(id)) return true;
  std::shared_ptr<TAnimation> proxied = GetProxiedAnimation();
  return proxied && proxied->IsKindOf(id);
}

// With a defaultFrameTime of 100, a time of -2 gives 50 when defaultTime is 50, and 100 when
// defaultTime is -2 as well.
int TAnimation::ResolveTime(int time, int defaultTime, int defaultFrameTime) {
  if (time == kTimePause) return 0;
  if (time != kTimeDefault) return time;
  return defaultTime == kTimeDefault ? defaultFrameTime : defaultTime;
}

int T2dKeyFrame::GetTime(int defaultTime, int defaultFrameTime) const {
  if (kind == kKeyJumpTo || kind == kKeySwitchTimeline || kind == kKeyLua) return 0;
  return TAnimation::ResolveTime(time, defaultTime, defaultFrameTime);
}

int TKeyFramedAnimation::FindKeyFrame(const TString& name) const {
  for (int i = 0; i < keyFrames_.Size(); ++i)
    if (keyFrames_.At(i).name == name) return i;
  return -1;
}

void TKeyFramedAnimation::SetDefaultFrameTime(int ms) {
  defaultFrameTime_ = ms;
  ComputeDuration();
}

// Jumps are not followed, so a looped stretch counts once: times 250, -1 and -2 with a default of
// 100 give 350 ms, or 0.35 s.
void TKeyFramedAnimation::ComputeDuration() {
  // Summed in whole milliseconds so that long timelines lose nothing to float rounding.
  long long total = 0;
  for (const T2dKeyFrame& keyFrame : keyFrames_)
    if (keyFrame.kind == kKeyFrame || keyFrame.kind == kKeyDelay)
      total += keyFrame.GetTime(kTimeDefault, defaultFrameTime_);
  duration_ = static_cast<float>(total) / 1000.0f;
}

void TKeyFramedAnimation::ResolveFrameNames() {
  for (int i = 0; i < keyFrames_.Size(); ++i) {
    T2dKeyFrame& keyFrame = keyFrames_.At(i);
    if (keyFrame.kind != kKeyJumpTo) continue;
    const char first = keyFrame.argument.CStr()[0];
    // A leading digit means the target is an index already, so a second run leaves "2;loop" as it
    // is.
    if (first >= '0' && first <= '9') continue;
    int index = FindKeyFrame(keyFrame.argument);
    if (index == -1) {
      DebugLog(TString::Format("Frame name not found: %s", keyFrame.argument));
      index = 0;
    }
    keyFrame.argument = TString::Format("%d;%s", index, keyFrame.argument);
  }
  ComputeDuration();
}

}  // namespace TS50
