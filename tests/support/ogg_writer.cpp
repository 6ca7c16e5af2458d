/*
 * Makes short sound files in memory. One sine generator feeds both the Vorbis encoder and a
 * hand-written WAV header with 16-bit samples, while DamageMiddlePage walks the pages of a
 * finished Ogg file and spoils one of them.
 */
#include "tests/support/ogg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "writers/ogg_writer.h"

namespace TS50 {

namespace {

// The tone's samples, -1 ... 1, channels interleaved.
std::vector<float> Tone(float seconds, int sampleRate, int channels, float frequency) {
  // The fraction is cut off: 0.5 s at 44100 Hz gives 22050 frames.
  const int frames = static_cast<int>(seconds * static_cast<float>(sampleRate));
  std::vector<float> samples;
  // Clamped because a negative count would turn into a huge size_t.
  samples.reserve(static_cast<size_t>(std::max(frames, 0) * std::max(channels, 0)));
  for (int i = 0; i < frames; ++i) {
    const float value =
        0.5f * std::sin(2.0f * 3.14159265f * frequency * static_cast<float>(i) / static_cast<float>(sampleRate));
    for (int c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}

void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string MakeOggTone(float seconds, int sampleRate, int channels, float frequency) {
  return EncodeOggVorbis(Tone(seconds, sampleRate, channels, frequency), channels, sampleRate);
}

std::string MakeWavTone(float seconds, int sampleRate, int channels, float frequency) {
  const std::vector<float> samples = Tone(seconds, sampleRate, channels, frequency);
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  const auto blockAlign = static_cast<uint32_t>(channels * 2);
  std::string wav = "RIFF";
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of the data
  // chunk's header, then the samples.
  AppendLittleEndian(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  AppendLittleEndian(wav, 16, 4);
  AppendLittleEndian(wav, 1, 2);  // PCM
  AppendLittleEndian(wav, static_cast<uint32_t>(channels), 2);
  AppendLittleEndian(wav, static_cast<uint32_t>(sampleRate), 4);
  // Bytes per second: 44100 Hz in stereo gives 44100 * 4 = 176400.
  AppendLittleEndian(wav, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
  AppendLittleEndian(wav, blockAlign, 2);
  AppendLittleEndian(wav, 16, 2);
  wav += "data";
  AppendLittleEndian(wav, dataBytes, 4);
  // Rounded to nearest, so 0.5 is stored as 16384; the cast keeps the two's complement bits of
  // negative samples.
  for (const float sample : samples) AppendLittleEndian(wav, static_cast<uint16_t>(std::lround(sample * 32767.0f)), 2);
  return wav;
}

std::string DamageMiddlePage(std::string ogg) {
  constexpr size_t kHeaderBytes = 27;  // up to the segment count, which the segment table follows
  struct TPage {
    size_t body;
    size_t end;
  };
  std::vector<TPage> pages;
  for (size_t at = 0; at + kHeaderBytes <= ogg.size();) {
    const size_t segments = static_cast<uint8_t>(ogg[at + kHeaderBytes - 1]);
    const size_t body = at + kHeaderBytes + segments;
    if (body > ogg.size()) break;
    size_t length = 0;
    // Each table entry is one segment's length, and their sum is the length of the page body.
    for (size_t i = 0; i < segments; ++i) length += static_cast<uint8_t>(ogg[at + kHeaderBytes + i]);
    // The end is clamped so that a last page cut short stays within the string.
    pages.push_back({body, std::min(body + length, ogg.size())});
    at = body + length;
  }
  // With fewer than five pages the file comes back unchanged; with seven, the page at index 3 is
  // damaged.
  if (pages.size() < 5) return ogg;
  const TPage& middle = pages[pages.size() / 2];
  // Only the body is inverted. The header keeps its lengths and stored checksum, so the page is
  // still found but no longer matches.
  for (size_t i = middle.body; i < middle.end; ++i) ogg[i] = static_cast<char>(~ogg[i]);
  return ogg;
}

}  // namespace TS50
