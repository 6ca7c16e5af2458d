// Where the mix goes. A sink pulls 44100 Hz 16-bit stereo frames from the mixer on its own schedule and
// thread: SDL2 audio (sdl/), a real-time null sink for headless runs and a manual sink for tests (null/).
#pragma once

#include <memory>
#include <string>

namespace TS50::audio {

class Mixer;

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // For the log line of whoever opened it.
  virtual const char* GetName() const = 0;
  // Starts pulling from the mixer. False, with the reason in *error, when the output cannot open.
  virtual bool Open(std::shared_ptr<Mixer> mixer, std::string* error) = 0;
  // Stops pulling and lets the mixer go: no pull runs after it returns. Closing twice is harmless.
  virtual void Close() = 0;
};

}  // namespace TS50::audio
