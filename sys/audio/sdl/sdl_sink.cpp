/*
 * Plays the mix through SDL2: Open starts the audio subsystem and a device, whose callback has the
 * mixer fill SDL's buffer. Close undoes both, and also cleans up after a device that failed to
 * open.
 */
#include "sys/audio/sdl/sdl_sink.h"

#include <SDL2/SDL.h>

#include "sys/audio/mixer.h"

namespace TS50::audio {

SdlSink::~SdlSink() { Close(); }

bool SdlSink::Open(std::shared_ptr<Mixer> mixer, std::string* error) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  subsystemStarted_ = true;
  mixer_ = std::move(mixer);
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kMixRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kMixChannels;
  wanted.samples = kCallbackFrames;
  wanted.callback = &SdlSink::Pull;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    if (error != nullptr) *error = SDL_GetError();
    Close();
    return false;
  }
  // SDL opens a device paused, so the mixer and its latency are set before the first Pull.
  mixer_->SetSinkLatency(obtained.samples);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSink::Close() {
  // Closing the device waits for a running callback, so no pull follows.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemStarted_ = false;
  mixer_.reset();
}

void SdlSink::Pull(void* sink, uint8_t* stream, int length) {
  auto* self = static_cast<SdlSink*>(sink);
  // length counts bytes, four to a stereo frame: 4096 bytes are 1024 frames.
  self->mixer_->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / (2 * kMixChannels));
}

}  // namespace TS50::audio
