// The sound card through SDL2 audio: 44100 Hz 16-bit stereo exactly (no changes allowed), SDL's audio
// thread pulling the mixer from its callback.
#pragma once

#include <cstdint>

#include "sys/audio/sink.h"

namespace TS50::audio {

class SdlSink : public AudioSink {
 public:
  // Frames per callback; the play cursors trail the mix by as much.
  static constexpr uint16_t kCallbackFrames = 1024;

  ~SdlSink() override;
  const char* GetName() const override { return "SDL2 audio"; }
  // Initialises SDL's audio subsystem for itself and opens the default output device.
  bool Open(std::shared_ptr<Mixer> mixer, std::string* error) override;
  void Close() override;

 private:
  static void Pull(void* sink, uint8_t* stream, int length);

  uint32_t device_ = 0;
  bool subsystemStarted_ = false;
  std::shared_ptr<Mixer> mixer_;
};

}  // namespace TS50::audio
