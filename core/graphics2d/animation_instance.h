// Playback of animations: TAnimationInstance holds the start and pause times of one animation on one
// clock (the 3D layer plays skeletal animations through it); T2dAnimationInstance is the key-frame
// player that an animated sprite asks for its frame before each draw.
#pragma once

#include <memory>

#include "core/app/clock.h"
#include "core/graphics2d/animation.h"

namespace TS50 {

class TAnimatedTexture;

class TAnimationInstance : public std::enable_shared_from_this<TAnimationInstance> {
 public:
  // Without a clock the instance makes and starts one of its own. Play time 0 lies at now.
  TAnimationInstance(std::shared_ptr<TAnimation> animation, std::shared_ptr<TClock> clock);
  virtual ~TAnimationInstance() = default;
  TAnimationInstance(const TAnimationInstance&) = delete;
  TAnimationInstance& operator=(const TAnimationInstance&) = delete;

  // Follows a clock that was set back.
  virtual void Update();
  // Seconds since the start, held to 0..duration; the pause is not taken into account.
  virtual float GetPlayTime();
  virtual void SetAnimation(std::shared_ptr<TAnimation> animation);
  // Start and pause times stay as they are.
  virtual void SetClock(std::shared_ptr<TClock> clock);
  virtual void Pause(bool pause);
  // Seconds played: up to the pause while paused.
  virtual float GetElapsed();
  // Play from s seconds (a negative s counts as 0).
  virtual void Seek(float seconds);
  // Drops the animation; the instance is not played afterwards.
  virtual void Stop();

  std::shared_ptr<TAnimation> GetAnimation() const { return animation_; }
  std::shared_ptr<TClock> GetClock() const { return clock_; }
  bool IsPaused() const { return pauseTime_ != 0; }

 protected:
  int Now() const { return clock_->GetTime(); }
  // GetElapsed in whole milliseconds, without a detour through float seconds.
  int ElapsedMs() const { return (IsPaused() ? pauseTime_ : Now()) - startTime_; }

 private:
  std::shared_ptr<TAnimation> animation_;
  int startTime_ = 0;
  int pauseTime_ = 0;  // 0: running
  std::shared_ptr<TClock> clock_;
};

class T2dAnimationInstance : public TAnimationInstance {
 public:
  // Use Create.
  T2dAnimationInstance(std::shared_ptr<TAnimation> animation, std::shared_ptr<TClock> clock);
  // Removes the instance's Lua entry when it made one and the key-frame script still exists.
  ~T2dAnimationInstance() override;

  static std::shared_ptr<T2dAnimationInstance> Create(std::shared_ptr<TAnimation> animation,
                                                      std::shared_ptr<TClock> clock);
  // The animation as a 2D timeline: itself, else its proxied animation followed; empty when none.
  static std::shared_ptr<T2dAnimation> CastAnimation(const std::shared_ptr<TAnimation>& animation);

  // Consumes the time passed since the last update (at most 200 ms of it) by walking the key frames.
  void Update() override;
  // The 2D animation too; key-frame state is left to the caller.
  void SetAnimation(std::shared_ptr<TAnimation> animation) override;
  // Rewinds (logged unless the clock read 0 s of play).
  void SetClock(std::shared_ptr<TClock> clock) override;
  // Resuming on a pause key frame goes on with the key frame after it.
  void Pause(bool pause) override;
  // Only 0 is supported: any other offset rewinds, logged.
  void Seek(float seconds) override;

  // -1 before the first key frame, else the frame shown.
  int GetFrame() const { return currentKeyFrame_ == -1 ? -1 : currentFrame_; }
  void SetCurrentFrame(int frame) { currentFrame_ = frame; }
  int GetCurrentKeyFrameIndex() const { return currentKeyFrame_; }
  bool IsPlaying() const { return playing_; }
  // The texture a switch to another file's timeline brought; cleared by taking it.
  std::shared_ptr<TAnimatedTexture> TakePendingTexture() { return std::move(pendingTexture_); }
  // The name of this instance's entry in the Lua table gAnimData.
  TString GetLuaKey() const;

  // Zero-time key frames (jumps, switches, comments, Lua), or switches to timelines that switch again
  // at once, run at most this often in a row before the instance gives up on the timeline as a cycle.
  static constexpr int kMaxZeroTimeSteps = 10000;
  // Longer gaps between updates are cut to this; the rest is not played.
  static constexpr int kMaxUpdateStepMs = 200;

 private:
  // The key frame at the current index; a pause outside the timeline.
  const T2dKeyFrame& GetCurrentKeyFrame() const;
  int KeyFrameCount() const;
  bool AtEnd() const { return currentKeyFrame_ >= KeyFrameCount(); }
  // Stays on the last key frame and stops playing.
  void EndPlay();
  int DefaultFrameTime() const { return animation2d_ ? animation2d_->GetDefaultFrameTime() : 0; }
  int KeyFrameTime(const T2dKeyFrame& keyFrame) const { return keyFrame.GetTime(defaultTime_, DefaultFrameTime()); }
  TString TimelineName() const;
  // ProcessKeyFrame until it asks for time; a zero-time cycle ends play.
  int RunKeyFrames();
  // Ends play on a zero-time cycle, logged.
  void EndEndlessRun();
  // The time to wait in ms, or 0 to go straight on.
  int ProcessKeyFrame();
  int ProcessLuaKeyFrame(const T2dKeyFrame& keyFrame);
  // Moves to the next key frame; 1 (and play ended) past the end, else 0.
  int StepToNextKeyFrame();
  bool SwitchToTimeline(const TString& target);

  std::shared_ptr<T2dAnimation> animation2d_;
  int lastElapsed_ = 0;
  int timeBalance_ = 0;  // 0 or negative inside a key frame: minus the time still to wait
  int currentKeyFrame_ = -1;
  int currentFrame_ = -1;
  int defaultTime_ = kTimeDefault;
  bool resumePending_ = false;
  int resumeKeyFrame_ = 0;
  bool playing_ = true;
  bool luaEntryMade_ = false;
  bool switched_ = false;
  std::shared_ptr<TAnimatedTexture> pendingTexture_;
};

}  // namespace TS50
