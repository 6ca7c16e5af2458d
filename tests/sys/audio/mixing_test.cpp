// What the mixer makes of volume, pan, formats and several buffers, sample by sample against a
// reference computed in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sys/audio/mixer.h"
#include "tests/sys/audio/audio_fixture.h"

namespace TS50::audio {
namespace {

// Checks the gain functions against known values, then pulls whole mixes through the fixture's
// sink and compares samples. One TSource describes a source for both sides of a comparison: Add
// turns it into a looping buffer, and ReferenceMix works out the samples expected of it. The
// reference takes its gains from ChannelGains too, so the values here are what pin those gains
// independently. Buffers stay in buffers_ while the sink pulls, and tests with several cases clear
// it before each mix.
TEST(MixerLevels, HundredthsOfADecibelMapToAmplitudes) {
  EXPECT_EQ(AmplitudeOf(0), 1.0);
  // The bottom of the range must be exactly zero; the plain formula would still give
  // 10^(-10000/2000) = 0.00001.
  EXPECT_EQ(AmplitudeOf(-10000), 0.0);
  EXPECT_NEAR(AmplitudeOf(-600), 0.501187, 1e-6);
  EXPECT_NEAR(AmplitudeOf(-2000), 0.1, 1e-12);
  double left, right;
  // A positive pan attenuates the left side on top of the volume: -600 - 2500 = -3100. The right
  // side keeps the volume alone.
  ChannelGains(-600, 2500, &left, &right);
  EXPECT_NEAR(left, std::pow(10.0, -3100 / 2000.0), 1e-12);
  EXPECT_NEAR(right, std::pow(10.0, -600 / 2000.0), 1e-12);
  ChannelGains(0, -10000, &left, &right);
  EXPECT_EQ(left, 1.0);
  EXPECT_EQ(right, 0.0);
}

struct TSource {
  WORD channels;
  DWORD rate;
  WORD bits;
  LONG volume;
  LONG pan;
  std::vector<int16_t> samples;  // the source's own samples, on the 16-bit scale

  // Samples are interleaved, so side 1 of stereo frame 3 is samples[7]. A mono source gives the
  // same sample to both sides.
  double Sample(size_t frame, int side) const { return samples[frame * channels + (channels == 2 ? side : 0)]; }
};

// The reference: each source resampled linearly, scaled, summed in double, rounded and clamped.
std::vector<int16_t> ReferenceMix(const std::vector<TSource>& sources, int frames) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      double sum = 0;
      for (const TSource& source : sources) {
        const size_t count = source.samples.size() / source.channels;
        // Output frame 3 of a 22050 Hz source falls at 1.5, halfway between source frames 1 and 2.
        const double position = i * static_cast<double>(source.rate) / 44100.0;
        const auto frame = static_cast<size_t>(position);
        const double fraction = position - static_cast<double>(frame);
        const double a = source.Sample(frame % count, side);
        // The modulo treats the source as an endless loop: the last frame blends into frame 0.
        // One-shot buffers therefore can't be checked against this reference.
        const double b = source.Sample((frame + 1) % count, side);
        double left, right;
        ChannelGains(source.volume, source.pan, &left, &right);
        sum += (a + (b - a) * fraction) * (side == 0 ? left : right);
      }
      // Clamping comes after all sources are summed, so 30000 + 30000 becomes 32767, while loud
      // samples of opposite sign still cancel.
      out.push_back(static_cast<int16_t>(std::clamp(std::lround(sum), -32768L, 32767L)));
    }
  }
  return out;
}

std::vector<int16_t> Wave(int frames, int channels, int amplitude, double period) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The second channel runs 7 frames ahead of the first, so swapped or merged sides change the
      // samples.
      samples.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin((i + 7 * c) * 6.283185 / period))));
    }
  }
  return samples;
}

// 8-bit samples hold the top byte only.
std::vector<int16_t> EightBitScale(std::vector<int16_t> samples) {
  // Division truncates toward zero, as it does in Add, so the 8-bit round trip loses nothing more:
  // -300 becomes -256, which Add stores as 127, one step below the midpoint of 128.
  for (int16_t& sample : samples) sample = static_cast<int16_t>(sample / 256 * 256);
  return samples;
}

class MixingTest : public AudioDeviceTest {
 protected:
  void Add(const TSource& source) {
    WAVEFORMATEX format = PcmFormat(source.channels, source.rate, source.bits);
    std::vector<uint8_t> bytes;
    for (int16_t sample : source.samples) {
      if (source.bits == 8) {
        bytes.push_back(static_cast<uint8_t>(sample / 256 + 128));
      } else {
        bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
      }
    }
    // The buffer is exactly as long as the samples, so it loops at the same frame as the
    // reference's modulo.
    auto buffer = MakeBuffer(format, static_cast<DWORD>(bytes.size()));
    Write(buffer.get(), 0, bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_EQ(buffer->SetVolume(source.volume), DS_OK);
    ASSERT_EQ(buffer->SetPan(source.pan), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    buffers_.push_back(std::move(buffer));
  }

  std::vector<Owned<IDirectSoundBuffer>> buffers_;
};

TEST_F(MixingTest, MixesMatchTheReference) {
  struct TCase {
    const char* what;
    std::vector<TSource> sources;
    // True where every gain is 0 or 1 and the rate is 44100: the reference sum is then a whole
    // number and no rounding can differ. Other cases may be off by one.
    bool exact;
  };
  const auto stereo = Wave(500, 2, 20000, 37.3);
  const auto mono = Wave(300, 1, 20000, 23.1);
  const auto loud = std::vector<int16_t>(400, 30000);
  const auto loudNegative = std::vector<int16_t>(400, -30000);
  const TCase cases[] = {
      {"unchanged", {{2, 44100, 16, 0, 0, stereo}}, true},
      {"-600", {{2, 44100, 16, -600, 0, stereo}}, false},
      {"silence", {{2, 44100, 16, -10000, 0, stereo}}, true},
      {"pan right", {{2, 44100, 16, 0, 10000, stereo}}, true},
      {"pan left", {{2, 44100, 16, 0, -10000, stereo}}, true},
      {"pan 2500 at -300", {{2, 44100, 16, -300, 2500, stereo}}, false},
      {"mono 22050 to 44100 stereo", {{1, 22050, 16, 0, 0, mono}}, false},
      {"mono 8-bit 11025", {{1, 11025, 8, 0, 0, EightBitScale(mono)}}, false},
      {"stereo 8-bit 44100", {{2, 44100, 8, 0, 0, EightBitScale(stereo)}}, true},
      {"32000 Hz at -1200", {{2, 32000, 16, -1200, -700, stereo}}, false},
      {"two loud buffers clamped", {{2, 44100, 16, 0, 0, loud}, {2, 44100, 16, 0, 0, loud}}, true},
      {"two loud negative buffers clamped",
       {{2, 44100, 16, 0, 0, loudNegative}, {1, 44100, 16, 0, 0, std::vector<int16_t>(200, -30000)}},
       true},
      {"three sources", {{2, 44100, 16, -200, 300, stereo}, {1, 22050, 16, -900, -4000, mono},
                         {1, 48000, 16, 0, 0, mono}}, false},
  };
  constexpr int kFrames = 2000;  // several wraps of every source
  for (const TCase& test : cases) {
    // New buffers for each case start at their first frame, which is where the reference starts
    // counting.
    buffers_.clear();
    for (const TSource& source : test.sources) Add(source);
    const std::vector<int16_t> mixed = sink_->Advance(kFrames);
    const std::vector<int16_t> expected = ReferenceMix(test.sources, kFrames);
    int worst = 0;
    // The subtraction is done in int, so even opposite extremes don't overflow.
    for (size_t i = 0; i < mixed.size(); ++i) worst = std::max(worst, std::abs(mixed[i] - expected[i]));
    EXPECT_LE(worst, test.exact ? 0 : 1) << test.what;
  }
}

// A buffer playing alone is written straight into the sink's samples; beside a silent buffer it goes
// through the sum. Both must give the very same samples: every format, rate, gain and pan, loud
// samples that clamp, and a one-shot buffer that ends inside a pull (the rest of the pull is silence).
TEST_F(MixingTest, ABufferAloneGivesTheSamplesOfTheSum) {
  struct TCase {
    TSource source;
    bool looping;
  };
  const auto stereo = Wave(500, 2, 32000, 37.3);
  const auto mono = Wave(300, 1, 32000, 23.1);
  const TCase cases[] = {
      {{2, 44100, 16, 0, 0, stereo}, true},           {{2, 44100, 16, -600, 0, stereo}, true},
      {{2, 44100, 16, -300, 2500, stereo}, true},     {{2, 44100, 16, 0, 0, std::vector<int16_t>(600, -32768)}, true},
      {{1, 44100, 16, -100, -900, mono}, true},       {{2, 44100, 8, -50, 0, EightBitScale(stereo)}, true},
      {{1, 22050, 16, -600, 700, mono}, true},        {{2, 44100, 16, -600, 0, stereo}, false},
      {{1, 32000, 8, 0, 0, EightBitScale(mono)}, false},
  };
  // Longer than either one-shot source: 500 stereo frames end at output frame 500, and 300 mono
  // frames at 32000 Hz last about 413.
  constexpr int kFrames = 1500;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const TSource& source = cases[c].source;
    std::vector<int16_t> results[2];
    for (int pass = 0; pass < 2; ++pass) {
      buffers_.clear();
      Add(source);
      if (!cases[c].looping) {
        // Add has already started the buffer looping; playing it again without the flag, before
        // anything is pulled, makes it stop at its end.
        ASSERT_EQ(buffers_[0]->Play(0, 0, 0), DS_OK);
      }
      // At the minimum volume this buffer adds only zeros, and because it loops it is still
      // playing after a one-shot source has ended.
      if (pass == 1) Add({2, 44100, 16, DSBVOLUME_MIN, 0, stereo});
      results[pass] = sink_->Advance(kFrames);
    }
    EXPECT_EQ(results[1], results[0]) << "case " << c;
  }
}

TEST_F(MixingTest, FrequencyChangesTheSpeed) {
  const auto stereo = Wave(441, 2, 10000, 20.0);
  Add({2, 44100, 16, 0, 0, stereo});
  ASSERT_EQ(buffers_[0]->SetFrequency(88200), DS_OK);
  sink_->Advance(100);
  DWORD play = 0, write = 0;
  ASSERT_EQ(buffers_[0]->GetCurrentPosition(&play, &write), DS_OK);
  // Doubling the rate consumes 200 source frames for 100 output frames, at 4 bytes each. The
  // buffer holds 441 frames, so the cursor hasn't wrapped.
  EXPECT_EQ(write, 200u * 4);
}

}  // namespace
}  // namespace TS50::audio
