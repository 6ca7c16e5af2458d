/*
 * Plays animations against a clock: elapsed time is the clock's time, or the moment of the pause,
 * minus a start time that pausing and seeking shift. On top of that, the 2D player's Update turns
 * newly elapsed milliseconds into steps along the key frames. RunKeyFrames calls ProcessKeyFrame
 * until one returns a wait other than 0, and timeBalance_ holds that wait as a negative number.
 * Jumps, timeline switches and Lua code change the current index on the way, and a switch sets
 * switched_ so that Update starts the new timeline with the time left over.
 */
#include "core/graphics2d/animation_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/key_frame_lua.h"

namespace TS50 {

namespace {

// Proxies that stand for each other must not send the cast round for ever.
constexpr int kMaxProxyDepth = 16;

// Converting a double outside the int range is undefined in C++, so such values are held to the
// limits; script numbers and seek offsets pass through here.
int TruncateToInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;  // NaN gives 0
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace

TAnimationInstance::TAnimationInstance(std::shared_ptr<TAnimation> animation, std::shared_ptr<TClock> clock)
    : animation_(std::move(animation)), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = TClock::Create();
    clock_->Start();
  }
  startTime_ = Now();
}

void TAnimationInstance::Update() {
  const int now = Now();
  // Moving the start to now makes the elapsed time 0 instead of negative until the clock advances
  // again.
  if (now < startTime_) startTime_ = now;
}

float TAnimationInstance::GetElapsed() { return static_cast<float>(ElapsedMs()) / 1000.0f; }

float TAnimationInstance::GetPlayTime() {
  const int now = Now();
  if (now < startTime_) return 0.0f;
  const float duration = animation_ ? animation_->GetDuration() : 0.0f;
  // std::clamp needs its upper bound to be no lower than its lower one, hence the max on the
  // duration.
  return std::clamp(static_cast<float>(now - startTime_) / 1000.0f, 0.0f, std::max(duration, 0.0f));
}

void TAnimationInstance::Pause(bool pause) {
  if (pause) {
    if (!IsPaused()) pauseTime_ = Now();
  } else if (IsPaused()) {
    // Shifting the start by the length of the pause keeps the elapsed time unchanged: started at
    // 1000, paused at 3000 and resumed at 8000, the start becomes 6000 and 2000 ms have still been
    // played.
    startTime_ += Now() - pauseTime_;
    pauseTime_ = 0;
  }
}

void TAnimationInstance::Seek(float seconds) {
  const float s = std::max(seconds, 0.0f);
  const int now = Now();
  startTime_ = now - TruncateToInt(static_cast<double>(s) * 1000.0);
  // While paused, elapsed time is measured up to pauseTime_, so it has to move to now along with
  // the start for the new offset to show.
  if (IsPaused()) pauseTime_ = now;
}

void TAnimationInstance::SetClock(std::shared_ptr<TClock> clock) {
  // A null clock is ignored because Now dereferences clock_ without a check.
  if (clock) clock_ = std::move(clock);
}

void TAnimationInstance::SetAnimation(std::shared_ptr<TAnimation> animation) { animation_ = std::move(animation); }

void TAnimationInstance::Stop() {
  pauseTime_ = 0;
  animation_.reset();
}

T2dAnimationInstance::T2dAnimationInstance(std::shared_ptr<TAnimation> animation, std::shared_ptr<TClock> clock)
    : TAnimationInstance(std::move(animation), std::move(clock)) {
  animation2d_ = CastAnimation(GetAnimation());
  lastElapsed_ = ElapsedMs();
}

T2dAnimationInstance::~T2dAnimationInstance() {
  // The entry's key is this object's address, which a later instance may be given again.
  if (luaEntryMade_) {
    if (TScript* script = GetKeyFrameScript()) DeleteAnimLuaEntry(*script, GetLuaKey());
  }
}

std::shared_ptr<T2dAnimationInstance> T2dAnimationInstance::Create(std::shared_ptr<TAnimation> animation,
                                                                   std::shared_ptr<TClock> clock) {
  return std::make_shared<T2dAnimationInstance>(std::move(animation), std::move(clock));
}

std::shared_ptr<T2dAnimation> T2dAnimationInstance::CastAnimation(const std::shared_ptr<TAnimation>& animation) {
  std::shared_ptr<TAnimation> at = animation;
  // Tries the animation itself first, then what it stands for, up to 16 objects in all; a ring of
  // proxies without a 2D timeline ends as null.
  for (int depth = 0; at && depth < kMaxProxyDepth; ++depth) {
    if (auto timeline = std::dynamic_pointer_cast<T2dAnimation>(at)) return timeline;
    at = at->GetProxiedAnimation();
  }
  return nullptr;
}

TString T2dAnimationInstance::GetLuaKey() const {
  // The formatter prints the address at full width, so two live instances never share an entry.
  return TString::Format("0x%08x", static_cast<const void*>(this));
}

void T2dAnimationInstance::SetAnimation(std::shared_ptr<TAnimation> animation) {
  // The cast has to come first, since the move on the next line empties the parameter.
  animation2d_ = CastAnimation(animation);
  TAnimationInstance::SetAnimation(std::move(animation));
}

int T2dAnimationInstance::KeyFrameCount() const { return animation2d_ ? animation2d_->GetKeyFrames().Size() : 0; }

const T2dKeyFrame& T2dAnimationInstance::GetCurrentKeyFrame() const {
  // A default key frame is a delay with the pause time, so running an empty or absent timeline
  // pauses the instance instead of reading out of range.
  static const T2dKeyFrame kPause;
  if (currentKeyFrame_ < 0 || currentKeyFrame_ >= KeyFrameCount()) return kPause;
  return animation2d_->GetKeyFrames().At(currentKeyFrame_);
}

void T2dAnimationInstance::EndPlay() {
  // The max keeps an empty timeline at 0, because -1 would mean that play has not begun.
  currentKeyFrame_ = std::max(KeyFrameCount() - 1, 0);
  playing_ = false;
}

TString T2dAnimationInstance::TimelineName() const { return animation2d_ ? animation2d_->GetName() : TString(); }

void T2dAnimationInstance::Update() {
  TAnimationInstance::Update();
  const int elapsed = ElapsedMs();
  // An index of -1 gets through even when no time has passed, so a new timeline shows its first
  // frame at once.
  if ((elapsed == lastElapsed_ && currentKeyFrame_ != -1) || !playing_) return;

  // The time to play. A switch of timeline starts the new one with what is left of it, so no time
  // is played twice.
  int dt = std::min(elapsed - lastElapsed_, kMaxUpdateStepMs);
  // Timelines that switch to each other straight away would otherwise switch for ever.
  int switchesWithoutTime = 0;
  while (playing_) {
    if (IsPaused()) return;
    // Either marker calls for a fresh start. After a switch, Lua code may already have chosen an
    // index, and then currentFrame_ alone is still -1 and the chosen index is kept.
    if (currentKeyFrame_ == -1 || currentFrame_ == -1) {
      if (currentKeyFrame_ == -1) currentKeyFrame_ = 0;
      currentFrame_ = 0;
      timeBalance_ = -RunKeyFrames();
      if (switched_) {
        switched_ = false;
        if (++switchesWithoutTime >= kMaxZeroTimeSteps) {
          EndEndlessRun();
          return;
        }
        continue;
      }
    }
    while (true) {
      // With a 100 ms key frame the balance starts at -100. A step of 30 leaves -70; a following
      // step of 90 reaches 20, so the key frame is over, dt becomes 20, and if the next one also
      // lasts 100 the balance ends at -80.
      if (!playing_ || timeBalance_ + dt < 0) {
        timeBalance_ += dt;
        lastElapsed_ = elapsed;
        return;
      }
      // The current key frame is used up.
      if (KeyFrameTime(GetCurrentKeyFrame()) != 0) {
        ++currentKeyFrame_;
        if (AtEnd()) {
          EndPlay();
          return;
        }
      }
      dt += timeBalance_;
      timeBalance_ = -RunKeyFrames();
      if (IsPaused()) {
        // Counted up to the pause, so the key frame after it gets its full time once resumed.
        lastElapsed_ = elapsed;
        switched_ = false;
        return;
      }
      if (switched_) break;
    }
    switched_ = false;
  }
}

// A wait of 0 means that the index has moved and the next key frame should run at once. The 1
// returned after giving up is not played, since EndPlay has cleared playing_ and Update stops on
// that.
int T2dAnimationInstance::RunKeyFrames() {
  for (int steps = 0; steps < kMaxZeroTimeSteps; ++steps) {
    const int wait = ProcessKeyFrame();
    if (wait != 0) return wait;
  }
  EndEndlessRun();
  return 1;
}

void T2dAnimationInstance::EndEndlessRun() {
  DebugLog(TString::Format("Animation failure: Timeline %s runs key frames without end; stopped at key frame %d",
                           TimelineName(), currentKeyFrame_));
  EndPlay();
}

int T2dAnimationInstance::StepToNextKeyFrame() {
  ++currentKeyFrame_;
  if (!AtEnd()) return 0;
  EndPlay();
  return 1;
}

int T2dAnimationInstance::ProcessKeyFrame() {
  // A copy: a switch or Lua code may replace the timeline that holds the key frame.
  const T2dKeyFrame keyFrame = GetCurrentKeyFrame();
  switch (keyFrame.kind) {
    case kKeyFrame:
    case kKeyDelay: {
      // A delay leaves the frame alone; at the start of a timeline that is frame 0, which Update
      // has set beforehand.
      if (keyFrame.kind == kKeyFrame) currentFrame_ = keyFrame.frame;
      if (keyFrame.time == kTimePause) {
        Pause(true);
        return 1;
      }
      // A negative time waits as little as a zero one.
      const int t = KeyFrameTime(keyFrame);
      return t > 0 ? t : 1;
    }
    case kKeyJumpTo: {
      int index = keyFrame.argument.ToInt();
      if (index < 0 || index >= KeyFrameCount()) {
        DebugLog(TString::Format(
            "Animation failure: Timeline %s has a jumpto command that references an illegal keyframe %d",
            TimelineName(), index));
        index = 0;
      }
      currentKeyFrame_ = index;
      if (!AtEnd()) return 0;
      EndPlay();
      return 1;
    }
    case kKeySwitchTimeline:
      // The 1 serves to leave RunKeyFrames; Update then sees switched_ and replaces the balance
      // when it starts the new timeline.
      if (SwitchToTimeline(keyFrame.argument)) return 1;
      DebugLog(TString::Format("Animation switch-to command has invalid target animation %s", keyFrame.argument));
      return StepToNextKeyFrame();
    case kKeyLua:
      return ProcessLuaKeyFrame(keyFrame);
    case kKeyComment:
      return StepToNextKeyFrame();
    default:
      // A kind no reader makes: passed over like a comment.
      return StepToNextKeyFrame();
  }
}

// Accepts a timeline name within the owner texture, or "file<name>". In "walk.xml<run>" the
// brackets are at 8 and 12, giving the file "walk.xml" and the 3 characters "run"; a missing ">"
// takes the rest of the string. On failure the current timeline and its state stay untouched.
bool T2dAnimationInstance::SwitchToTimeline(const TString& target) {
  std::shared_ptr<TKeyFramedAnimation> timeline;
  const int open = target.Find('<', kReverse);
  if (open < 0) {
    std::shared_ptr<TAnimatedTexture> owner = animation2d_ ? animation2d_->GetOwnerTexture() : nullptr;
    if (owner) timeline = owner->GetAnimation(target);
    if (!timeline) return false;
  } else {
    const TString file = target.Substring(0, open);
    int close = target.Find('>', kReverse);
    if (close < open) close = target.Length();
    const TString name = target.Substring(open + 1, close - open - 1);
    std::shared_ptr<TAnimatedTexture> texture = TAnimatedTexture::Get(file, false);
    if (texture) timeline = texture->GetAnimation(name);
    if (!timeline) return false;
    // The timeline refers to its owner texture weakly, so this reference keeps the texture alive
    // until TakePendingTexture hands it on.
    pendingTexture_ = texture;
  }
  SetAnimation(timeline);
  currentKeyFrame_ = -1;
  currentFrame_ = -1;
  switched_ = true;
  return true;
}

int T2dAnimationInstance::ProcessLuaKeyFrame(const T2dKeyFrame& keyFrame) {
  // Second visit, after a delay or a texture frame: the Lua code is not run again, and play goes
  // on at the index saved then.
  if (resumePending_) {
    resumePending_ = false;
    currentKeyFrame_ = resumeKeyFrame_;
    if (AtEnd()) {
      EndPlay();
      return 1;
    }
    return ProcessKeyFrame();
  }
  int next = currentKeyFrame_ + 1;
  int result = 0;
  TScript* script = GetKeyFrameScript();
  if (script == nullptr) {
    DebugLog(TString::Format("Animation %s: no script to run Lua key frame %d", TimelineName(), currentKeyFrame_));
  } else {
    if (!luaEntryMade_) {
      CreateAnimLuaEntry(*script, GetLuaKey(), defaultTime_);
      luaEntryMade_ = true;
    }
    std::shared_ptr<TAnimatedTexture> owner = animation2d_ ? animation2d_->GetOwnerTexture() : nullptr;
    const TString position =
        owner ? TString::Format("%s<%s>", owner->GetName(), TimelineName()) : TimelineName();
    const TKeyFrameCommands commands =
        RunLuaKeyFrame(*script, GetLuaKey(), position, currentKeyFrame_, keyFrame.argument);

    // Stored before the delay is resolved, so a default time set by the same code already applies
    // to it; it also stays in force for later key frames.
    if (commands.defaultTime != TKeyFrameCommands::kNotSet) defaultTime_ = TruncateToInt(commands.defaultTime);
    // The switch comes before the jump, so a jump name is looked up in the new timeline.
    if (commands.switchToTimeline.NotEmpty()) {
      if (SwitchToTimeline(commands.switchToTimeline)) {
        result = 1;
        next = -1;
      } else {
        DebugLog(TString::Format("Animation Lua command failed: switchtotimeline target timeline [%s] not found; "
                                 "the timelines are: %s.",
                                 commands.switchToTimeline, owner ? owner->ListTimelines() : TString()));
      }
    }
    if (commands.jumpTo.NotEmpty()) {
      next = commands.jumpTo.ToInt();
      // ToInt gives 0 for "0" and for a name such as "loop"; the leading character tells them
      // apart.
      if (next == 0 && !commands.jumpTo.StartsWith("0")) next = animation2d_ ? animation2d_->FindKeyFrame(commands.jumpTo) : -1;
      if (next < -1) {
        DebugLog(TString::Format(
            "Animation failure: Timeline %s has a jumpto command that references an illegal keyframe %d",
            TimelineName(), next));
        next = 0;
      }
    }
    const bool delaySet = commands.delay != TKeyFrameCommands::kNotSet;
    if (delaySet) {
      // Holds the index here and saves the real target. With jumpTo "1" and a delay of 300 on key
      // frame 4, the index stays 4 for 300 ms, then the second visit continues at 1.
      resumeKeyFrame_ = next;
      next = currentKeyFrame_;
      resumePending_ = true;
      const int delay = TruncateToInt(commands.delay);
      if (delay == kTimePause) {
        Pause(true);
        result = 1;
      } else {
        result = TAnimation::ResolveTime(delay, defaultTime_, DefaultFrameTime());
      }
    }
    if (commands.textureFrame != TKeyFrameCommands::kNotSet) {
      // A delay in the same code has already saved the target, and next now points back here, so
      // saving again would lose it.
      if (!resumePending_) {
        resumeKeyFrame_ = next;
        resumePending_ = true;
      }
      next = currentKeyFrame_;
      currentFrame_ = TruncateToInt(commands.textureFrame);
      if (!delaySet) result = TAnimation::ResolveTime(kTimeDefault, defaultTime_, DefaultFrameTime());
    }
  }
  currentKeyFrame_ = next;
  // A target past the last key frame ends play here, whereas a jump key frame with such an index
  // goes to 0.
  if (AtEnd()) {
    EndPlay();
    return 1;
  }
  return result;
}

void T2dAnimationInstance::Pause(bool pause) {
  const bool wasPaused = IsPaused();
  TAnimationInstance::Pause(pause);
  // Goes on just for a real change from paused to running on a pause key frame; an ordinary key
  // frame keeps the wait left in timeBalance_.
  if (!wasPaused || IsPaused() || GetCurrentKeyFrame().time != kTimePause) return;
  if (StepToNextKeyFrame() == 0) timeBalance_ = -RunKeyFrames();
}

void T2dAnimationInstance::Seek(float seconds) {
  TAnimationInstance::Seek(seconds);
  if (seconds != 0.0f)
    DebugLog("Tessaline doesn't support arbitrary time offsets within a keyframed animation; rewinding.");
  playing_ = true;
  currentKeyFrame_ = 0;
  timeBalance_ = 0;
  // Read after the base class has moved the start, so the offset itself is not taken for time that
  // has passed.
  lastElapsed_ = ElapsedMs();
}

void T2dAnimationInstance::SetClock(std::shared_ptr<TClock> clock) {
  // Must be read before the clock is replaced, as the start time belongs to the old clock. With 2
  // s played and a new clock at 100, Seek puts the start at -1900.
  const float elapsed = GetElapsed();
  TAnimationInstance::SetClock(std::move(clock));
  Seek(elapsed);
}

}  // namespace TS50
