// A sink that pulls only when told: tests advance it frame by frame and read back exactly what the mixer
// produced.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sys/audio/sink.h"

namespace TS50::audio {

class ManualSink : public AudioSink {
 public:
  const char* GetName() const override { return "manual"; }
  bool Open(std::shared_ptr<Mixer> mixer, std::string* error) override;
  void Close() override;

  // Pulls the frames on the calling thread and returns them (left, right, left, ...); silence when closed.
  std::vector<int16_t> Advance(uint32_t frames);

 private:
  std::mutex mutex_;
  std::shared_ptr<Mixer> mixer_;
};

}  // namespace TS50::audio
