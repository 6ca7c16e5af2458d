#pragma once

#include <string>

namespace TS50 {

// An Ogg Vorbis file of a sine tone: `seconds` long, 16-bit PCM source at `sampleRate` with `channels`
// channels. Empty when the encoder refuses the parameters.
std::string MakeOggTone(float seconds, int sampleRate, int channels, float frequency = 440.0f);

// The same file with the body of its middle audio page overwritten, so the page fails its checksum and
// the decoder meets a hole there.
std::string DamageMiddlePage(std::string ogg);

// The same tone as a 16-bit PCM WAV file, a sound file the SDK does not play.
std::string MakeWavTone(float seconds, int sampleRate, int channels, float frequency = 440.0f);

}  // namespace TS50
