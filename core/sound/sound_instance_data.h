// A voice: a looping 512 KiB device buffer that the sound thread refills by halves from the voice's queue
// of sources, with its volume ramps (fade-in, fade-out before a stop or a pause) and the mapping of
// volume and pan to the device's hundredths of a decibel.
#pragma once

#include <cstdint>
#include <memory>

#include "core/sound/sound_spooler.h"
#include "sys/audio/dsound.h"

namespace TS50 {

class TClock;
class TSoundFade;

class TSoundInstanceData : public TSoundSpooler {
 public:
  static constexpr uint32_t kBufferBytes = 524288;
  static constexpr uint32_t kHalfBytes = kBufferBytes / 2;
  // The buffer's capabilities: frequency, pan and volume controls, position notifications, accurate
  // cursors and sound that goes on while the window is in the background.
  static constexpr audio::DWORD kBufferFlags = 0x181E0;

  // Creates the buffer in the front source's format when a device exists; without one (or when the
  // device refuses the format) the voice keeps its state without sound.
  TSoundInstanceData(std::shared_ptr<TClock> clock, std::shared_ptr<TSoundDataSource> source,
                     std::shared_ptr<TSound> owner, bool loop);
  ~TSoundInstanceData() override;

  // Starts the voice from the beginning of its queue, rising from silence over fadeIn seconds when > 0:
  // a voice playing or paused starts over; a done one stays silent.
  void Play(float fadeIn);
  // Stops now (done), or fades out over `fade` seconds and then stops.
  void Stop(float fade);
  // Pauses now, or after a fade-out; or resumes where the buffer stopped, when the voice is not done.
  void SetPaused(bool paused, float fade);
  // Stores the level, advances the fade (which may stop or pause the voice) and gives the buffer the
  // product clamped to 0..1.
  void SetVolume(float volume);
  // -1 left .. 1 right; outside that the buffer keeps its pan.
  void SetPan(float pan);
  // The refill step: once per tick on the sound thread, under the sound manager's lock.
  void Update();

  bool IsDone();
  bool IsPlaying();
  // The device buffer; null without a device, after a failed set-up and once the voice is done.
  audio::IDirectSoundBuffer* GetBuffer();

  // The device's attenuation for a linear level: -10000 for 0 (and for a level that is not finite), else
  // -5000 x (1 - level) truncated, the level clamped to 0..1 first.
  static audio::LONG VolumeToHundredths(float level);

 private:
  void SetUpBuffer();
  // Done: the buffer stops and, with its events, is given back.
  void Finish();
  void ReleaseBuffer();
  void StopBuffer();
  void PlayBuffer();

  std::shared_ptr<TClock> clock_;
  float volume_ = 1.0f;
  std::unique_ptr<TSoundFade> fade_;
  int lastFilledHalf_ = 2;
  int silentHalf_ = 0;  // the half whose last refill received no data at all; 0 for none yet
  audio::IDirectSoundBuffer* buffer_ = nullptr;
  audio::IDirectSoundNotify* notify_ = nullptr;
  audio::HANDLE events_[3] = {};
  bool startPending_ = false;
  bool playing_ = false;
  bool done_ = false;
  bool loop_;
  bool exhausted_ = false;
};

}  // namespace TS50
