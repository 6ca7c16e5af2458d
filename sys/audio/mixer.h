// The pulled software mixer: every playing secondary buffer, resampled linearly to 44100 Hz stereo,
// scaled by its volume and pan, summed and clamped to 16 bits (a buffer playing alone is written
// straight into the sink's samples). It runs on the sink's thread, under the
// device lock, which buffer calls take too; nothing else is locked while it holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/audio/dsound_types.h"

namespace TS50::audio {

class EventState;

struct NotificationPosition {
  DWORD offset;  // bytes, or DSBPN_OFFSETSTOP
  std::shared_ptr<EventState> event;
};

// What the mixer knows of one secondary buffer. Guarded by the device lock.
struct BufferVoice {
  WAVEFORMATEX format{};
  std::vector<uint8_t> memory;
  DWORD frequency = 0;  // frames a second it plays at
  LONG volume = DSBVOLUME_MAX;
  LONG pan = DSBPAN_CENTER;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  // Frames the mixer consumed since the position was last set, counted from offset 0, and the fraction
  // of the next frame the resampler has passed.
  uint64_t consumedFrames = 0;
  double phase = 0;
  // The play cursor never reads earlier than the last position set.
  uint64_t playFloorFrames = 0;
  std::vector<NotificationPosition> notifications;

  uint32_t FrameCount() const { return static_cast<uint32_t>(memory.size() / format.nBlockAlign); }
};

// 10^(hundredths / 2000): the amplitude of a level in hundredths of a decibel; DSBVOLUME_MIN and below
// give exact silence.
double AmplitudeOf(LONG hundredths);
// Left and right gains of a volume and a pan: the pan attenuates the side away from it.
void ChannelGains(LONG volume, LONG pan, double* left, double* right);

class Mixer {
 public:
  std::mutex& DeviceLock() { return lock_; }

  // Under the device lock.
  void AddVoice(BufferVoice* voice);
  void RemoveVoice(BufferVoice* voice);
  // The play cursor in frames since the position was set: what was consumed less what the sink still
  // holds. Under the device lock.
  uint64_t PlayedFrames(const BufferVoice& voice) const;
  // Stops a voice, signalling its stop notifications when it was playing. Under the device lock.
  void StopVoice(BufferVoice& voice);

  // The sink's pull: frames x 2 samples of the mix. Takes the device lock.
  void Mix(int16_t* out, uint32_t frames);
  // How many frames a sink keeps between pulling and playing them; the play cursors trail by as much.
  void SetSinkLatency(uint32_t frames);

 private:
  // Mixes a voice into the accumulator, or, without one, alone into out; returns the frames it gave
  // (fewer when a one-shot voice ends).
  uint32_t MixVoice(BufferVoice& voice, float* accumulator, int16_t* out, uint32_t frames);
  void SignalPassed(BufferVoice& voice, uint64_t playedBefore, uint64_t playedAfter);

  std::mutex lock_;
  std::vector<BufferVoice*> voices_;
  std::vector<float> accumulator_;
  uint32_t sinkLatencyFrames_ = 0;
};

}  // namespace TS50::audio
