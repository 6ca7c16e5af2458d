// The software mixer pulling one second of 44100 Hz stereo, beside SDL2 doing the same work: gain and sum
// of 1, 8 and 32 buffers (SDL_MixAudioFormat), and 22050 Hz mono to 44100 Hz stereo (SDL_AudioStream).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "sys/audio/dsound.h"
#include "sys/audio/mixer.h"
#include "sys/audio/sound_device.h"

namespace TS50::audio {
namespace {

// Times the mixer and SDL2 on like work and prints each pair against a goal. DeviceWithBuffers
// opens a device, connects a PullSink and starts looping buffers; the timed loops then call
// PullSecond, which asks the mixer for output directly, with no sound card setting the pace. The
// SDL2 loops work on the same Tone samples and take their output in chunks of the same size. main
// looks the medians up by benchmark name, so the names given to ratio must match the registered
// ones.
constexpr uint32_t kSecond = 44100;
constexpr uint32_t kChunk = 1024;  // frames per pull, as SDL's callback asks
// In hundredths of a decibel: -6 dB is a gain of 10^(-6/20), about 0.501, beside 64/128 = 0.5 for
// SDL.
constexpr LONG kVolume = -600;
constexpr int kSdlVolume = 64;  // about -600 hundredths of a decibel on SDL's 0..128 scale

// Pulls into a buffer of its own, as a sound card's callback would.
class PullSink : public AudioSink {
 public:
  const char* GetName() const override { return "bench"; }
  bool Open(std::shared_ptr<Mixer> mixer, std::string*) override {
    mixer_ = std::move(mixer);
    return true;
  }
  void Close() override { mixer_.reset(); }
  void PullSecond() {
    // Whole chunks only: 44 pulls, 45056 frames, as 43 chunks make just 44032. The mixer must have
    // been handed over through Open first.
    for (uint32_t done = 0; done < kSecond; done += kChunk) mixer_->Mix(out_.data(), kChunk);
    benchmark::DoNotOptimize(out_.data());
  }

 private:
  std::shared_ptr<Mixer> mixer_;
  std::vector<int16_t> out_ = std::vector<int16_t>(kChunk * 2);
};

std::vector<int16_t> Tone(uint32_t frames, int channels, double period) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  // The sine runs over the interleaved samples, so left and right are neighbouring points of one
  // wave; with period 11.3 a cycle takes 2 * pi * 11.3, about 71 samples.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(i / period));
  return samples;
}

struct DeviceWithBuffers {
  IDirectSound8* device = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
  std::shared_ptr<PullSink> sink = std::make_shared<PullSink>();

  DeviceWithBuffers(int count, WORD channels, DWORD rate) {
    DirectSoundCreate8(nullptr, &device, nullptr);
    ConnectSink(device, sink, nullptr);
    const WORD blockAlign = static_cast<WORD>(channels * 2);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, 16, 0};
    const std::vector<int16_t> samples = Tone(rate, channels, 11.3);
    for (int i = 0; i < count; ++i) {
      DSBUFFERDESC description{};
      description.dwSize = sizeof(description);
      description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
      // One second of 16-bit samples: 44100 * 2 * 2 = 176400 bytes in stereo, 44100 bytes for
      // 22050 Hz mono.
      description.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
      description.lpwfxFormat = &format;
      IDirectSoundBuffer* buffer = nullptr;
      device->CreateSoundBuffer(&description, &buffer, nullptr);
      void* region = nullptr;
      DWORD bytes = 0;
      // DSBLOCK_ENTIREBUFFER ignores the size given and locks the whole buffer from offset 0, so
      // no second region is asked for.
      buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
      std::memcpy(region, samples.data(), bytes);
      buffer->Unlock(region, bytes, nullptr, 0);
      // Only the stereo runs apply a gain, to match SDL_MixAudioFormat's volume; the mono run is
      // compared with a stream that is given none.
      buffer->SetVolume(channels == 2 ? kVolume : 0);
      // Looping keeps a one-second buffer sounding however many iterations pull from it.
      buffer->Play(0, 0, DSBPLAY_LOOPING);
      buffers.push_back(buffer);
    }
  }
  ~DeviceWithBuffers() {
    for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
    device->Release();
  }
};

void BM_MixerSum(benchmark::State& state, int count) {
  DeviceWithBuffers setup(count, 2, 44100);
  for (auto _ : state) setup.sink->PullSecond();
}
BENCHMARK_CAPTURE(BM_MixerSum, 1, 1)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixerSum, 8, 8)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixerSum, 32, 32)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_SdlMixSum(benchmark::State& state, int count) {
  const std::vector<int16_t> samples = Tone(kSecond, 2, 11.3);
  // Each source is its own copy, so the loop reads as much distinct memory as that many buffers
  // would: 32 take about 5.6 MB.
  std::vector<std::vector<int16_t>> sources(count, samples);
  std::vector<int16_t> out(kChunk * 2);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kSecond; done += kChunk) {
      // The last chunk is cut to 44100 - 43 * 1024 = 68 frames, as the sources end there.
      const uint32_t frames = std::min(kChunk, kSecond - done);
      // SDL_MixAudioFormat adds to what out holds, so each chunk must start from silence.
      std::fill(out.begin(), out.end(), 0);
      for (const std::vector<int16_t>& source : sources) {
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                           reinterpret_cast<const Uint8*>(source.data() + done * 2), AUDIO_S16SYS, frames * 4,
                           kSdlVolume);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK_CAPTURE(BM_SdlMixSum, 1, 1)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdlMixSum, 8, 8)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdlMixSum, 32, 32)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_MixerResampleMono22050(benchmark::State& state) {
  DeviceWithBuffers setup(1, 1, 22050);
  for (auto _ : state) setup.sink->PullSecond();
}
BENCHMARK(BM_MixerResampleMono22050)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_SdlStreamMono22050(benchmark::State& state) {
  const std::vector<int16_t> samples = Tone(22050, 1, 11.3);
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, 2, 44100);
  std::vector<int16_t> out(kChunk * 2);
  for (auto _ : state) {
    SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size() * 2));
    // Flushing makes the stream convert the samples it still holds back, so the loop below can
    // drain the whole second; a result of 0 or less ends it.
    SDL_AudioStreamFlush(stream);
    while (SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2)) > 0) {
      benchmark::DoNotOptimize(out.data());
    }
    // Drops leftovers, so the next iteration starts from an empty stream.
    SDL_AudioStreamClear(stream);
  }
  SDL_FreeAudioStream(stream);
}
BENCHMARK(BM_SdlStreamMono22050)->MinTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace TS50::audio

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Goals: time of the mixer over SDL2's; one buffer at most as long, the others no slower than before.
  auto ratio = [&](const char* what, const char* ours, const char* theirs, double goal) {
    const double a = reporter.MedianSeconds(ours);
    const double b = reporter.MedianSeconds(theirs);
    if (a > 0.0 && b > 0.0) std::printf("%s: mixer %.3f ms, SDL2 %.3f ms\n", what, a * 1e3, b * 1e3);
    // A missing median gives the ratio 0.0 in place of a division; 2 ms against 4 ms gives 0.5.
    PrintGoal(std::string(what) + ", mixer time over SDL2's", a > 0.0 && b > 0.0 ? a / b : 0.0, goal, false);
  };
  ratio("one second, 1 buffer", "BM_MixerSum/1", "BM_SdlMixSum/1", 1.0);
  ratio("one second, 8 buffers", "BM_MixerSum/8", "BM_SdlMixSum/8", 0.57);
  ratio("one second, 32 buffers", "BM_MixerSum/32", "BM_SdlMixSum/32", 0.45);
  ratio("one second, 22050 Hz mono to 44100 Hz stereo", "BM_MixerResampleMono22050", "BM_SdlStreamMono22050", 0.71);
  return 0;
}
