#include "sys/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/audio/events.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A mixed sample on 16 bits: rounded to nearest (even on ties) and clamped.
inline int16_t RoundSample(float value) {
  return static_cast<int16_t>(std::clamp(std::lrint(value), -32768L, 32767L));
}

#if defined(__SSE2__)
// Clamping before rounding gives what rounding before clamping gives, and keeps the conversion of
// four floats at once inside its range.
inline __m128i RoundSamples(__m128 low, __m128 high) {
  const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32767.0f);
  return _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(low, lowest), highest)),
                         _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(high, lowest), highest)));
}

// Eight 16-bit samples as two groups of four floats.
inline void LoadSamples(const uint8_t* at, __m128* low, __m128* high) {
  const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  *low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
  *high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
}
#endif

// The frames [first, first + count) of a voice scaled by its gains: added to the accumulator (kAdd),
// or, for a voice mixed alone, rounded straight into the sink's samples (0 + x is x, so either way a
// lone voice gives the same samples).
template <int kBits, int kChannels, bool kAdd>
void ScaleRun(const uint8_t* memory, uint32_t first, uint32_t count, float leftGain, float rightGain,
              float* accumulator, int16_t* out) {
  uint32_t k = 0;
#if defined(__SSE2__)
  if constexpr (kBits == 16 && kChannels == 2) {
    const __m128 gains = _mm_setr_ps(leftGain, rightGain, leftGain, rightGain);
    const uint8_t* samples = memory + static_cast<size_t>(first) * 4;
    for (; k + 4 <= count; k += 4) {
      __m128 low, high;
      LoadSamples(samples + 4 * static_cast<size_t>(k), &low, &high);
      low = _mm_mul_ps(low, gains);
      high = _mm_mul_ps(high, gains);
      if constexpr (kAdd) {
        float* at = accumulator + 2 * static_cast<size_t>(k);
        _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), low));
        _mm_storeu_ps(at + 4, _mm_add_ps(_mm_loadu_ps(at + 4), high));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * static_cast<size_t>(k)), RoundSamples(low, high));
      }
    }
  }
#endif
  for (; k < count; ++k) {
    float left, right;
    ReadFrame<kBits, kChannels>(memory, first + k, &left, &right);
    if constexpr (kAdd) {
      accumulator[2 * k] += left * leftGain;
      accumulator[2 * k + 1] += right * rightGain;
    } else {
      out[2 * k] = RoundSample(left * leftGain);
      out[2 * k + 1] = RoundSample(right * rightGain);
    }
  }
}

// Mixes the voice's next frames (into the accumulator, or alone straight into out at the mix rate);
// false when a one-shot voice reached its end. *mixed: the frames it gave before that.
template <int kBits, int kChannels, bool kAdd>
bool MixFrames(BufferVoice& voice, float* accumulator, int16_t* out, uint32_t frames, float leftGain,
               float rightGain, uint32_t* mixed) {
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
    uint32_t i = 0;
    while (i < frames) {
      if (!voice.looping && consumed >= end) {
        reachedEnd = true;
        break;
      }
      const uint32_t run = std::min(frames - i, total - index);
      ScaleRun<kBits, kChannels, kAdd>(memory, index, run, leftGain, rightGain,
                                       kAdd ? accumulator + 2 * static_cast<size_t>(i) : nullptr,
                                       kAdd ? nullptr : out + 2 * static_cast<size_t>(i));
      i += run;
      consumed += run;
      index = index + run == total ? 0 : index + run;
    }
    voice.consumedFrames = consumed;
    *mixed = i;
    return !reachedEnd && (voice.looping || consumed < end);
  }
  uint32_t i = 0;
  for (; i < frames; ++i) {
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
    if constexpr (kAdd) {
      accumulator[2 * i] += left * leftGain;
      accumulator[2 * i + 1] += right * rightGain;
    } else {
      out[2 * i] = RoundSample(left * leftGain);
      out[2 * i + 1] = RoundSample(right * rightGain);
    }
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
  *mixed = i;
  return !reachedEnd;
}

template <bool kAdd>
bool MixFormat(BufferVoice& voice, float* accumulator, int16_t* out, uint32_t frames, float leftGain, float rightGain,
               uint32_t* mixed) {
  const bool stereo = voice.format.nChannels == 2;
  if (voice.format.wBitsPerSample == 16) {
    return stereo ? MixFrames<16, 2, kAdd>(voice, accumulator, out, frames, leftGain, rightGain, mixed)
                  : MixFrames<16, 1, kAdd>(voice, accumulator, out, frames, leftGain, rightGain, mixed);
  }
  return stereo ? MixFrames<8, 2, kAdd>(voice, accumulator, out, frames, leftGain, rightGain, mixed)
                : MixFrames<8, 1, kAdd>(voice, accumulator, out, frames, leftGain, rightGain, mixed);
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
  BufferVoice* only = nullptr;
  int audible = 0;
  for (BufferVoice* voice : voices_) {
    if (voice->playing && !voice->lost) {
      only = voice;
      ++audible;
    }
  }
  // A voice playing alone goes straight into the sink's samples, with no pass through floats.
  if (audible == 1) {
    const uint32_t mixed = MixVoice(*only, nullptr, out, frames);
    std::fill(out + 2 * static_cast<size_t>(mixed), out + 2 * static_cast<size_t>(frames), int16_t{0});
    return;
  }
  accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (BufferVoice* voice : voices_) {
    if (voice->playing && !voice->lost) MixVoice(*voice, accumulator_.data(), nullptr, frames);
  }
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= accumulator_.size(); i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     RoundSamples(_mm_loadu_ps(&accumulator_[i]), _mm_loadu_ps(&accumulator_[i + 4])));
  }
#endif
  for (; i < accumulator_.size(); ++i) out[i] = RoundSample(accumulator_[i]);
}

uint32_t Mixer::MixVoice(BufferVoice& voice, float* accumulator, int16_t* out, uint32_t frames) {
  double left, right;
  ChannelGains(voice.volume, voice.pan, &left, &right);
  const float leftGain = static_cast<float>(left);
  const float rightGain = static_cast<float>(right);
  const uint64_t playedBefore = PlayedFrames(voice);
  uint32_t mixed = 0;
  const bool goesOn = accumulator != nullptr
                          ? MixFormat<true>(voice, accumulator, nullptr, frames, leftGain, rightGain, &mixed)
                          : MixFormat<false>(voice, nullptr, out, frames, leftGain, rightGain, &mixed);
  if (goesOn) {
    SignalPassed(voice, playedBefore, PlayedFrames(voice));
  } else {
    // A finished one-shot voice is not mixed again: everything it consumed counts as heard.
    SignalPassed(voice, playedBefore, voice.consumedFrames);
    StopVoice(voice);
  }
  return mixed;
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
