/*
 * Lets the caller's thread drive the mixer one Advance at a time, a mutex keeping Open, Close and
 * Advance apart.
 */
#include "sys/audio/null/manual_sink.h"

#include "sys/audio/mixer.h"

namespace TS50::audio {

bool ManualSink::Open(std::shared_ptr<Mixer> mixer, std::string*) {
  std::lock_guard<std::mutex> lock(mutex_);
  mixer_ = std::move(mixer);
  // Advance returns the frames it pulls, so none are held back.
  mixer_->SetSinkLatency(0);
  return true;
}

void ManualSink::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  mixer_.reset();
}

std::vector<int16_t> ManualSink::Advance(uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * kMixChannels, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  if (mixer_) mixer_->Mix(out.data(), frames);
  return out;
}

}  // namespace TS50::audio
