// The sound singleton: the live voices, master and group volumes, the suspension of every voice while
// the application is inactive, the sound device, the queue of voice events for the main thread, and the
// sound thread, which every 30 ms drops finished voices, re-applies volumes (advancing fades) and refills
// the voices' buffers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/mutex.h"
#include "core/base/thread.h"
#include "core/sound/sound_notification.h"
#include "sys/audio/dsound.h"

namespace TS50 {

namespace audio {
class AudioSink;
class ManualSink;
}  // namespace audio

class TSound;

// The manager's sound device: the DirectSound-shaped device with its primary buffer at 44100 Hz 16-bit
// stereo. Without a device everything behaves as described, only without sound.
class TSoundManagerData {
 public:
  // Mixes into the given sink; without one, into the output the setting "audiosink" names: "sdl" for
  // SDL2 audio (falling back to the null sink when it does not open) or "null" for the real-time null
  // sink; by default SDL2 audio, or the null sink in headless runs. The output is logged.
  explicit TSoundManagerData(std::shared_ptr<audio::AudioSink> sink = nullptr);
  ~TSoundManagerData();
  TSoundManagerData(const TSoundManagerData&) = delete;
  TSoundManagerData& operator=(const TSoundManagerData&) = delete;

  // The device while one exists, else null. Voices and the platform layer reach it only through this.
  static audio::IDirectSound8* GetDirectSound();

  // Whether a sound device started.
  bool HasDevice() const { return device_ != nullptr; }
  // Null when the device has none.
  audio::IDirectSoundBuffer* GetPrimaryBuffer() const { return primary_; }

 private:
  audio::IDirectSound8* device_ = nullptr;
  audio::IDirectSoundBuffer* primary_ = nullptr;
};

class TSoundThread : public TThread {
 public:
  static constexpr int kTickMs = 30;

  ~TSoundThread() override;

  // Also wakes the thread from its tick's wait, so a stop does not wait out the tick.
  void Stop() override;

 protected:
  // Until stopped: waits one tick, then updates the sound manager.
  void Run(const std::atomic<bool>& stopRequested) override;

 private:
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

class TSoundInstance;

class TSoundManager {
 public:
  // Sets the singleton, makes the lock and the device, starts the sound thread at normal priority.
  // Stepped (tests): the device mixes into the given manual sink and no thread starts; the caller
  // advances the sink and calls Update.
  explicit TSoundManager(std::shared_ptr<audio::ManualSink> steppedSink = nullptr);
  // Stops the thread, kills and drops every voice, lets the device go and clears the singleton.
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Null before the constructor and after the destructor.
  static TSoundManager* GetInstance();

  // Start-up's check; does nothing.
  bool Init() { return true; }

  // Joins a voice to the live set, which keeps it until it is done or killed (TSound::Play).
  void AddInstance(const std::shared_ptr<TSoundInstance>& instance);
  // Kills (without fade) and drops every live voice of the group; every voice for -1.
  void KillGroup(int group);
  size_t GetLiveCount();

  // A new suspension state (true while the application is inactive or held) reaches every live voice;
  // voices made while suspended start suspended.
  void SuspendAll(bool suspend);
  bool IsSuspended() const { return suspended_; }

  // Group -1, or a group without its own volume: the master volume; else master x the group's.
  float GetGroupVolume(int group) const;
  // The group's own volume, without the master: 1 for group -1 and for a group without one.
  float GetOwnGroupVolume(int group) const;
  // Under the lock: master x the group's volume when the group has one, else master.
  float GetEffectiveVolume(int group);
  // Both re-apply the volumes to every live voice at once.
  void SetMasterVolume(float volume);
  void SetGroupVolume(int group, float volume);
  void ApplyVolumes();

  // The tick, on the sound thread: drops finished voices, sets every other voice's volume (which
  // advances its fade) and refills it.
  void Update();
  // Ticks so far; the thread's progress for whoever waits on it.
  uint64_t GetTickCount() const { return ticks_.load(); }

  // The voice moved on to the next queued sound, which becomes its owner. Sound thread, under the lock.
  void ReassignOwner(const std::shared_ptr<TSoundInstance>& instance, const std::shared_ptr<TSound>& sound);
  // Queues a voice event for the main thread.
  void PostNotification(const TSoundNotification& notification);
  // Once per frame on the main thread: dispatches on every second call.
  void ProcessNotifications();
  // Hands the events queued so far to their listeners, without the lock; an end event whose time on
  // the voice's clock has not come goes back to the end of the queue.
  void DispatchNotifications();
  // Levels of the lock the calling thread holds (listeners run with none).
  int GetLockDepth() const { return lock_.GetLockCount(); }

  const TSoundManagerData& GetData() const { return *data_; }

 private:
  std::unique_ptr<TSoundThread> thread_;
  // Written by the main thread only; the sound thread reads them without the lock.
  std::atomic<bool> suspended_{false};
  std::atomic<float> masterVolume_{1.0f};
  std::map<int, float> groupVolumes_;
  // Recursive; guards the live set, the group volumes and the notification queue. Taken before any
  // voice's lock.
  TMutex lock_;
  std::set<std::shared_ptr<TSoundInstance>> live_;
  std::deque<TSoundNotification> notifications_;
  std::atomic<uint64_t> ticks_{0};
  unsigned frameCalls_ = 0;  // main thread only
  std::unique_ptr<TSoundManagerData> data_;
};

// The sound layer's close hook when the window is asked to close: it closes every object of a registry
// that nothing fills, so it has no effect.
void CloseAllSoundObjects();

}  // namespace TS50
