// One playing voice of a sound asset as the rest of the system sees it: what TSound::Play returns and
// the sound manager ticks. It adds to its voice the user's pause and the system's suspension (the voice
// sounds only while neither is set), the kill state, the group and its own clock, and the rule for
// voices whose sound has been released ("warnondeadsound").
#pragma once

#include <memory>
#include <mutex>

#include "core/base/string.h"

namespace TS50 {

class TClock;
class TSound;
class TSoundInstanceData;

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
 public:
  TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop);
  virtual ~TSoundInstance();
  TSoundInstance(const TSoundInstance&) = delete;
  TSoundInstance& operator=(const TSoundInstance&) = delete;

  // Gives the voice its way back to this instance; once, right after the first shared pointer holds it.
  void BindData();

  // Starts the voice (suspended instead while the sound manager is suspended) and the clock from 0.
  void Play(float fadeIn);
  // Stops the voice, at once or after a fade-out; the instance stays killed.
  void Kill(float fade);
  // The user's pause, with a fade-out when pausing. A killed instance stops at once instead.
  void Pause(bool pause, float fade);
  // The system's suspension, never faded; a paused voice is left alone either way.
  void Suspend(bool suspend);
  // Linear 0..1 and -1 (left) .. 1 (right), forwarded to the voice.
  void SetVolume(float volume);
  void SetPan(float pan);
  // The refill step; the sound manager's tick only.
  void Update();

  bool IsLooping() const { return loop_; }
  bool IsPaused();
  bool IsSuspended();
  // The sound that the instance holds (or, with "warnondeadsound", watches) while it lives.
  std::shared_ptr<TSound> GetOwner();
  // The voice has moved on to another queued sound.
  void SetOwner(const std::shared_ptr<TSound>& sound);
  // The owner's group, or the group copied at construction when there is no owner.
  int GetGroup();
  // The sound manager's tick asks; true drops the instance from the live set. With "warnondeadsound", a
  // voice of a group other than 0, or a looping one, whose sound everyone released is killed here.
  bool IsDonePlaying();
  // Milliseconds of the instance's clock.
  int GetTime();

  TSoundInstanceData& GetData() { return *voice_; }

 private:
  bool paused_ = false;
  bool suspended_ = false;
  bool killed_ = false;
  const bool loop_;
  const int group_;
  std::shared_ptr<TClock> clock_;
  // The owner fields are read on the main thread and reassigned on the sound thread.
  std::mutex ownerMutex_;
  std::weak_ptr<TSound> weakOwner_;
  TString ownerName_;
  std::shared_ptr<TSound> owner_;
  // The flags and the clock are guarded by the voice lock.
  std::unique_ptr<TSoundInstanceData> voice_;
};

}  // namespace TS50
