// The sound singleton: master and group volumes, the suspension of every voice while the application is
// inactive, the sound device and the sound thread, which ticks the manager every 30 ms.
//
// Voices (sound instances) and their notification queue join the manager with the sound-instance
// layer; until then the tick has no voice to refill, the volumes apply to none and there is no
// notification to hand to the main thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "core/base/mutex.h"
#include "core/base/thread.h"
#include "sys/audio/dsound.h"

namespace TS50 {

// The manager's sound device: the DirectSound-shaped device with its primary buffer at 44100 Hz 16-bit
// stereo, mixing into SDL2 audio, or into the real-time null sink in headless runs and when SDL2 audio
// does not open. Without a device everything behaves as described, only without sound.
class TSoundManagerData {
 public:
  TSoundManagerData();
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

 protected:
  // Until stopped: sleeps one tick, then updates the sound manager.
  void Run(const std::atomic<bool>& stopRequested) override;
};

class TSoundManager {
 public:
  // Sets the singleton, makes the lock and the device, starts the sound thread at normal priority.
  TSoundManager();
  // Stops the thread first, then lets the device go and clears the singleton.
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Null before the constructor and after the destructor.
  static TSoundManager* GetInstance();

  // Start-up's check; does nothing.
  bool Init() { return true; }

  // Stores a new suspension state (true while the application is inactive or held).
  void SuspendAll(bool suspend);
  bool IsSuspended() const { return suspended_; }

  // Group -1, or a group without its own volume: the master volume; else master x the group's.
  float GetGroupVolume(int group) const;
  // Under the lock: master x the group's volume when the group has one, else master.
  float GetEffectiveVolume(int group);
  void SetMasterVolume(float volume);
  void SetGroupVolume(int group, float volume);

  // The tick, on the sound thread.
  void Update();

  const TSoundManagerData& GetData() const { return *data_; }

 private:
  std::unique_ptr<TSoundThread> thread_;
  // Written by the main thread only; the sound thread reads them without the lock.
  std::atomic<bool> suspended_{false};
  std::atomic<float> masterVolume_{1.0f};
  std::map<int, float> groupVolumes_;
  // Recursive; guards the group volumes (and the voices once there are any).
  TMutex lock_;
  std::unique_ptr<TSoundManagerData> data_;
};

// The sound layer's close hook when the window is asked to close: it closes every object of a registry
// that nothing fills, so it has no effect.
void CloseAllSoundObjects();

}  // namespace TS50
