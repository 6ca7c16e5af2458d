// Sound effects and a music loop, synthesised from tones, noise and plucked strings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/sample_assets.h"
#include "writers/ogg_writer.h"

namespace sample {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kEffectRate = 22050;
constexpr int kMusicRate = 44100;

// A deterministic noise source in -1 .. 1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
  }

 private:
  uint32_t state_;
};

// Mono samples at one rate.
struct Sound {
  Sound(int rate, float seconds) : rate(rate), samples(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f) {}
  int rate;
  std::vector<float> samples;

  size_t At(float seconds) const { return static_cast<size_t>(std::max(0.0f, seconds) * static_cast<float>(rate)); }

  // A sine that starts at `start`, rises over `attack` and then dies away with the time constant `decay`.
  void Tone(float start, float frequency, float amplitude, float decay, float attack = 0.002f, float glide = 0.0f) {
    float phase = 0.0f;
    for (size_t i = At(start); i < samples.size(); ++i) {
      const float t = static_cast<float>(i - At(start)) / static_cast<float>(rate);
      const float envelope = std::min(1.0f, t / attack) * std::exp(-t / decay);
      if (envelope < 1e-4f && t > attack) break;
      phase += 2.0f * kPi * frequency * (1.0f + glide * t) / static_cast<float>(rate);
      samples[i] += amplitude * envelope * std::sin(phase);
    }
  }

  // Noise through a one-pole low-pass at `cutoff` Hz (a high-pass when `highPass`), dying away.
  void Burst(float start, float amplitude, float decay, float cutoff, uint32_t seed, bool highPass = false) {
    Noise noise(seed);
    const float k = 1.0f - std::exp(-2.0f * kPi * cutoff / static_cast<float>(rate));
    float low = 0.0f;
    for (size_t i = At(start); i < samples.size(); ++i) {
      const float t = static_cast<float>(i - At(start)) / static_cast<float>(rate);
      const float envelope = std::exp(-t / decay);
      if (envelope < 1e-4f) break;
      const float white = noise.Next();
      low += k * (white - low);
      samples[i] += amplitude * envelope * (highPass ? white - low : low);
    }
  }

  // Scaled so that the loudest sample is `peak`, with short fades at both ends against clicks.
  void Finish(float peak = 0.85f) {
    float loudest = 1e-6f;
    for (float s : samples) loudest = std::max(loudest, std::fabs(s));
    const size_t fade = std::min(samples.size() / 4, static_cast<size_t>(rate / 500));
    for (size_t i = 0; i < samples.size(); ++i) {
      float gain = peak / loudest;
      if (i < fade) gain *= static_cast<float>(i) / static_cast<float>(fade);
      if (samples.size() - i <= fade) gain *= static_cast<float>(samples.size() - i - 1) / static_cast<float>(fade);
      samples[i] *= gain;
    }
  }

  std::string Encode() const { return TS50::EncodeOggVorbis(samples, 1, rate); }
};

std::string Click() {
  Sound sound(kEffectRate, 0.08f);
  sound.Burst(0, 0.6f, 0.004f, 3000, 1, true);
  sound.Tone(0, 2400, 0.5f, 0.012f, 0.0005f);
  sound.Tone(0, 900, 0.4f, 0.02f, 0.0005f);
  sound.Finish(0.7f);
  return sound.Encode();
}

// Two keys on a ring touching: bell-like partials.
std::string KeyPickUp() {
  Sound sound(kEffectRate, 0.8f);
  const float ratios[] = {1.0f, 2.76f, 5.4f, 8.93f};
  const float decays[] = {0.28f, 0.14f, 0.08f, 0.05f};
  for (const auto& [start, base] : {std::pair<float, float>{0.0f, 1760.0f}, std::pair<float, float>{0.085f, 2240.0f}}) {
    for (int i = 0; i < 4; ++i) sound.Tone(start, base * ratios[i] / 2.0f, 0.5f / static_cast<float>(i + 1), decays[i]);
    sound.Burst(start, 0.3f, 0.006f, 6000, 3, true);
  }
  sound.Finish();
  return sound.Encode();
}

// A creaking lid (stick-slip pulses whose rate wanders), a wooden knock, and a glitter of treasure.
std::string ChestOpening() {
  Sound sound(kEffectRate, 1.6f);
  Noise wander(5);
  float rate = 70.0f;
  float next = 0.05f;
  while (next < 1.0f) {
    rate = std::clamp(rate + wander.Next() * 18.0f, 45.0f, 140.0f);
    const float strength = 0.5f + 0.5f * std::sin(next * kPi);
    sound.Tone(next, 420.0f + rate * 2.0f, 0.25f * strength, 0.006f, 0.0005f);
    sound.Burst(next, 0.18f * strength, 0.004f, 1200, static_cast<uint32_t>(next * 1000.0f));
    next += 1.0f / rate;
  }
  sound.Tone(1.05f, 72, 0.9f, 0.12f, 0.002f, -0.3f);
  sound.Burst(1.05f, 0.5f, 0.05f, 400, 9);
  for (int i = 0; i < 5; ++i) {
    sound.Tone(1.12f + static_cast<float>(i) * 0.05f, 2093.0f * std::pow(2.0f, static_cast<float>(i % 3) / 12.0f * 4.0f),
               0.12f, 0.18f);
  }
  sound.Finish();
  return sound.Encode();
}

// A ratchet's clicks, then the lever's clunk.
std::string Lever() {
  Sound sound(kEffectRate, 0.6f);
  for (int i = 0; i < 4; ++i) {
    const float t = static_cast<float>(i) * 0.045f;
    sound.Burst(t, 0.35f, 0.003f, 5000, 11 + static_cast<uint32_t>(i), true);
    sound.Tone(t, 1700.0f - static_cast<float>(i) * 60.0f, 0.25f, 0.01f, 0.0005f);
  }
  sound.Tone(0.22f, 110, 0.9f, 0.08f, 0.001f, -0.4f);
  sound.Tone(0.22f, 330, 0.3f, 0.04f, 0.001f);
  sound.Burst(0.22f, 0.5f, 0.03f, 800, 17);
  sound.Finish();
  return sound.Encode();
}

// Two bright notes, the second ringing on.
std::string Coin() {
  Sound sound(kEffectRate, 0.7f);
  for (const auto& [start, frequency, decay] :
       {std::tuple<float, float, float>{0.0f, 987.77f, 0.05f}, std::tuple<float, float, float>{0.075f, 1318.5f, 0.22f}}) {
    sound.Tone(start, frequency, 0.6f, decay);
    sound.Tone(start, frequency * 3.0f, 0.15f, decay * 0.6f);
    sound.Tone(start, frequency * 2.0f, 0.1f, decay * 0.8f);
  }
  sound.Finish(0.75f);
  return sound.Encode();
}

// One key of a typewriter.
std::string Typing(uint32_t seed, float pitch) {
  Sound sound(kEffectRate, 0.1f);
  sound.Burst(0, 0.7f, 0.006f, 2500, seed);
  sound.Tone(0, pitch, 0.4f, 0.015f, 0.0005f);
  sound.Tone(0.004f, pitch * 0.5f, 0.3f, 0.02f, 0.001f);
  sound.Finish(0.6f);
  return sound.Encode();
}

// The music: four bars (A minor, F, C, G) of a plucked arpeggio over a bass and a soft pad, 100 beats a
// minute. Everything is written around the loop's length, so its end runs on into its start.
std::string MusicLoop() {
  constexpr float kBeat = 0.6f;
  constexpr int kBars = 4;
  const size_t frames = static_cast<size_t>(kBeat * 4 * kBars * kMusicRate);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  const auto add = [&](size_t at, float value, float pan) {
    left[at % frames] += value * (1.0f - pan) * 0.7071f;
    right[at % frames] += value * (1.0f + pan) * 0.7071f;
  };
  const auto midi = [](int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); };
  const int chords[kBars][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  // A plucked string (Karplus-Strong): a burst of noise in a delay line that smooths itself.
  const auto pluck = [&](float start, float frequency, float amplitude, float pan, uint32_t seed) {
    Noise noise(seed);
    std::vector<float> line(static_cast<size_t>(static_cast<float>(kMusicRate) / frequency));
    for (float& value : line) value = noise.Next();
    const size_t begin = static_cast<size_t>(start * kMusicRate);
    const size_t length = static_cast<size_t>(1.6f * kMusicRate);
    float previous = 0.0f;
    for (size_t i = 0; i < length; ++i) {
      float& value = line[i % line.size()];
      const float out = value;
      value = 0.498f * (value + previous);
      previous = out;
      add(begin + i, amplitude * out, pan);
    }
  };
  for (int bar = 0; bar < kBars; ++bar) {
    const float barStart = static_cast<float>(bar) * 4 * kBeat;
    // The pad: the chord's notes, slightly detuned, swelling in and out over the bar.
    for (int voice = 0; voice < 3; ++voice) {
      const float frequency = midi(chords[bar][voice]);
      for (size_t i = 0; i < static_cast<size_t>((4 * kBeat + 0.8f) * kMusicRate); ++i) {
        const float t = static_cast<float>(i) / kMusicRate;
        const float envelope = std::min(1.0f, t / 0.4f) * std::clamp((4 * kBeat + 0.8f - t) / 1.2f, 0.0f, 1.0f);
        const float value = 0.035f * envelope *
                            (std::sin(2 * kPi * frequency * t) + 0.6f * std::sin(2 * kPi * frequency * 1.003f * t));
        add(static_cast<size_t>(barStart * kMusicRate) + i, value, voice == 0 ? -0.3f : voice == 1 ? 0.0f : 0.3f);
      }
    }
    // The bass on beats one and three.
    for (int beat : {0, 2}) {
      const float frequency = midi(chords[bar][0] - 24);
      const size_t begin = static_cast<size_t>((barStart + static_cast<float>(beat) * kBeat) * kMusicRate);
      for (size_t i = 0; i < static_cast<size_t>(1.1f * kMusicRate); ++i) {
        const float t = static_cast<float>(i) / kMusicRate;
        const float envelope = std::min(1.0f, t / 0.01f) * std::exp(-t / 0.35f);
        add(begin + i, 0.3f * envelope * (std::sin(2 * kPi * frequency * t) + 0.3f * std::sin(4 * kPi * frequency * t)),
            0.0f);
      }
    }
    // The arpeggio in eighths, up and down the chord an octave higher, panned from side to side.
    const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int step = 0; step < 8; ++step) {
      const int note = chords[bar][pattern[step]] + 12;
      pluck(barStart + static_cast<float>(step) * kBeat / 2, midi(note), step == 0 ? 0.32f : 0.24f,
            step % 2 == 0 ? -0.4f : 0.4f, static_cast<uint32_t>(bar * 8 + step + 100));
    }
  }
  float loudest = 1e-6f;
  for (size_t i = 0; i < frames; ++i) loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
  std::vector<float> interleaved;
  interleaved.reserve(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    interleaved.push_back(left[i] * 0.8f / loudest);
    interleaved.push_back(right[i] * 0.8f / loudest);
  }
  return TS50::EncodeOggVorbis(interleaved, 2, kMusicRate);
}

}  // namespace

void AddSounds(Files* files) {
  files->push_back({"audio/sfx/click.ogg", Click()});
  files->push_back({"audio/sfx/key_pickup.ogg", KeyPickUp()});
  files->push_back({"audio/sfx/chest_open.ogg", ChestOpening()});
  files->push_back({"audio/sfx/lever.ogg", Lever()});
  files->push_back({"audio/sfx/coin.ogg", Coin()});
  files->push_back({"audio/sfx/sfx_typing_01.ogg", Typing(21, 1900)});
  files->push_back({"audio/sfx/sfx_typing_02.ogg", Typing(22, 1650)});
  files->push_back({"audio/music/workshop_loop.ogg", MusicLoop()});
}

}  // namespace sample
