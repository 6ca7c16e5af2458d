// Ogg Vorbis files written with libvorbis's encoder, the counterpart of the decoder the SDK plays them
// with. The same samples give the same bytes every time (a fixed stream serial number, no time stamps).
#pragma once

#include <string>
#include <vector>

namespace TS50 {

// `samples` interleaved, `channels` a frame, each in -1 .. 1, at `sampleRate`; variable bit rate of
// `quality` (-0.1 .. 1). Empty when the encoder refuses the parameters.
std::string EncodeOggVorbis(const std::vector<float>& samples, int channels, int sampleRate, float quality = 0.4f);

}  // namespace TS50
