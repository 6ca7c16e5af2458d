// A sink with no output for headless runs: its own thread pulls the mix at the real rate, paced by the
// monotonic clock of sys/os (which tests replace), so voices play through and end as with a sound card.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sys/audio/sink.h"

namespace TS50::audio {

class NullSink : public AudioSink {
 public:
  // How often the thread looks at the clock, in real milliseconds.
  static constexpr int kPollMs = 5;

  ~NullSink() override;
  const char* GetName() const override { return "null"; }
  bool Open(std::shared_ptr<Mixer> mixer, std::string* error) override;
  void Close() override;

  // The frames due after elapsedMs of the clock: 44100 a second, counted from the start so nothing drifts.
  static uint64_t FramesDue(uint32_t elapsedMs);

 private:
  void Run(std::shared_ptr<Mixer> mixer, int startMs);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace TS50::audio
