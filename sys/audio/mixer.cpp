#include "sys/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/audio/events.h"

namespace TS50::audio {

double AmplitudeOf(LONG hundredths) {
  if (hundredths <= DSBVOLUME_MIN) return 0.0;
  return std::pow(10.0, hundredths / 2000.0);
}

void ChannelGains(LONG volume, LONG pan, double* left, double* right) {
  const double gain = AmplitudeOf(volume);
  *left = pan > 0 ? gain * AmplitudeOf(-pan) : gain;
  *right = pan < 0 ? gain * AmplitudeOf(pan) : gain;
}

namespace {

// One frame of the buffer as left and right samples on the 16-bit scale; mono feeds both sides.
template <int kBits, int kChannels>
inline void ReadFrame(const uint8_t* memory, uint32_t frame, float* left, float* right) {
  if constexpr (kBits == 16) {
    int16_t samples[kChannels];
    std::memcpy(samples, memory + static_cast<size_t>(frame) * 2 * kChannels, sizeof(samples));
    *left = samples[0];
    *right = samples[kChannels - 1];
  } else {
    const uint8_t* samples = memory + static_cast<size_t>(frame) * kChannels;
    *left = static_cast<float>((samples[0] - 128) * 256);
    *right = static_cast<float>((samples[kChannels - 1] - 128) * 256);
  }
}

// Adds the voice's next frames to the accumulator; false when a one-shot voice reached its end.
template <int kBits, int kChannels>
bool AccumulateFrames(BufferVoice& voice, float* accumulator, uint32_t frames, float leftGain, float rightGain) {
  const uint8_t* memory = voice.memory.data();
  const uint32_t total = voice.FrameCount();
  const double step = static_cast<double>(voice.frequency) / kMixRate;
  uint64_t consumed = voice.consumedFrames;
  double phase = voice.phase;
  uint32_t index = static_cast<uint32_t>(consumed % total);
  // A one-shot voice ends when it completes the pass it is in.
  const uint64_t end = (consumed / total + 1) * total;
  bool reachedEnd = false;
  if (step == 1.0 && phase == 0) {
    // At the mix rate every output frame is one source frame: plain runs up to the end of the memory.
    for (uint32_t i = 0; i < frames;) {
      if (!voice.looping && consumed >= end) {
        reachedEnd = true;
        break;
      }
      const uint32_t run = std::min(frames - i, total - index);
      float* out = accumulator + 2 * static_cast<size_t>(i);
      for (uint32_t k = 0; k < run; ++k) {
        float left, right;
        ReadFrame<kBits, kChannels>(memory, index + k, &left, &right);
        out[2 * k] += left * leftGain;
        out[2 * k + 1] += right * rightGain;
      }
      i += run;
      consumed += run;
      index = index + run == total ? 0 : index + run;
    }
    voice.consumedFrames = consumed;
    return !reachedEnd && (voice.looping || consumed < end);
  }
  for (uint32_t i = 0; i < frames; ++i) {
    if (!voice.looping && consumed >= end) {
      reachedEnd = true;
      break;
    }
    float left, right;
    ReadFrame<kBits, kChannels>(memory, index, &left, &right);
    if (phase != 0) {
      const uint32_t next = index + 1 < total ? index + 1 : (voice.looping ? 0 : index);
      float nextLeft, nextRight;
      ReadFrame<kBits, kChannels>(memory, next, &nextLeft, &nextRight);
      const float f = static_cast<float>(phase);
      left += (nextLeft - left) * f;
      right += (nextRight - right) * f;
    }
    accumulator[2 * i] += left * leftGain;
    accumulator[2 * i + 1] += right * rightGain;
    phase += step;
    if (phase >= 1.0) {
      const double whole = std::floor(phase);
      phase -= whole;
      consumed += static_cast<uint64_t>(whole);
      index = static_cast<uint32_t>((index + static_cast<uint64_t>(whole)) % total);
    }
  }
  if (!voice.looping && consumed >= end) {
    reachedEnd = true;
    consumed = end;
    phase = 0;
  }
  voice.consumedFrames = consumed;
  voice.phase = phase;
  return !reachedEnd;
}

}  // namespace

void Mixer::AddVoice(BufferVoice* voice) { voices_.push_back(voice); }

void Mixer::RemoveVoice(BufferVoice* voice) { std::erase(voices_, voice); }

uint64_t Mixer::PlayedFrames(const BufferVoice& voice) const {
  const uint64_t latency =
      (static_cast<uint64_t>(sinkLatencyFrames_) * voice.frequency + kMixRate - 1) / kMixRate;
  const uint64_t sinceFloor = voice.consumedFrames - voice.playFloorFrames;
  return voice.consumedFrames - std::min(latency, sinceFloor);
}

void Mixer::StopVoice(BufferVoice& voice) {
  if (!voice.playing) return;
  voice.playing = false;
  for (const NotificationPosition& position : voice.notifications) {
    if (position.offset == DSBPN_OFFSETSTOP) SignalEvent(*position.event);
  }
}

void Mixer::SetSinkLatency(uint32_t frames) {
  std::lock_guard<std::mutex> lock(lock_);
  sinkLatencyFrames_ = frames;
}

void Mixer::Mix(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(lock_);
  accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (BufferVoice* voice : voices_) {
    if (voice->playing && !voice->lost) MixVoice(*voice, accumulator_.data(), frames);
  }
  for (size_t i = 0; i < accumulator_.size(); ++i) {
    out[i] = static_cast<int16_t>(std::clamp(std::lrint(accumulator_[i]), -32768L, 32767L));
  }
}

void Mixer::MixVoice(BufferVoice& voice, float* accumulator, uint32_t frames) {
  double left, right;
  ChannelGains(voice.volume, voice.pan, &left, &right);
  const float leftGain = static_cast<float>(left);
  const float rightGain = static_cast<float>(right);
  const uint64_t playedBefore = PlayedFrames(voice);
  bool goesOn;
  const bool stereo = voice.format.nChannels == 2;
  if (voice.format.wBitsPerSample == 16) {
    goesOn = stereo ? AccumulateFrames<16, 2>(voice, accumulator, frames, leftGain, rightGain)
                    : AccumulateFrames<16, 1>(voice, accumulator, frames, leftGain, rightGain);
  } else {
    goesOn = stereo ? AccumulateFrames<8, 2>(voice, accumulator, frames, leftGain, rightGain)
                    : AccumulateFrames<8, 1>(voice, accumulator, frames, leftGain, rightGain);
  }
  if (goesOn) {
    SignalPassed(voice, playedBefore, PlayedFrames(voice));
  } else {
    // A finished one-shot voice is not mixed again: everything it consumed counts as heard.
    SignalPassed(voice, playedBefore, voice.consumedFrames);
    StopVoice(voice);
  }
}

void Mixer::SignalPassed(BufferVoice& voice, uint64_t playedBefore, uint64_t playedAfter) {
  if (playedAfter <= playedBefore) return;
  const uint64_t total = voice.FrameCount();
  for (const NotificationPosition& position : voice.notifications) {
    if (position.offset == DSBPN_OFFSETSTOP) continue;
    const uint64_t frame = position.offset / voice.format.nBlockAlign;
    // The first time at or after playedBefore that the play cursor stands on the frame.
    uint64_t at = playedBefore - playedBefore % total + frame;
    if (at < playedBefore) at += total;
    if (at < playedAfter) SignalEvent(*position.event);
  }
}

}  // namespace TS50::audio
