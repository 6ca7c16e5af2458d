/*
 * Runs the mix in real time and throws the samples away. Open starts a thread that mixes the
 * difference between the frames due by the clock and those already pulled. Close wakes and joins
 * it.
 */
#include "sys/audio/null/null_sink.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "sys/audio/mixer.h"
#include "sys/os/clock.h"

namespace TS50::audio {

NullSink::~NullSink() { Close(); }

uint64_t NullSink::FramesDue(uint32_t elapsedMs) { return static_cast<uint64_t>(elapsedMs) * kMixRate / 1000; }

bool NullSink::Open(std::shared_ptr<Mixer> mixer, std::string*) {
  // Joins a running thread first: assigning to a joinable std::thread would terminate the program.
  Close();
  mixer->SetSinkLatency(0);
  stopping_ = false;
  thread_ = std::thread(&NullSink::Run, this, std::move(mixer), GetMonotonicMs());
  return true;
}

void NullSink::Close() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NullSink::Run(std::shared_ptr<Mixer> mixer, int startMs) {
  constexpr uint32_t kChunkFrames = 4096;
  std::vector<int16_t> discarded(kChunkFrames * kMixChannels);
  uint64_t pulled = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    // A clock set back by a test counts as no time passed.
    const int elapsedMs = std::max(0, TimeDiff(GetMonotonicMs(), startMs));
    // At 5 ms 220 frames are due and at 10 ms 441, so the second round pulls 221.
    const uint64_t due = FramesDue(static_cast<uint32_t>(elapsedMs));
    while (pulled < due) {
      const auto frames = static_cast<uint32_t>(std::min<uint64_t>(due - pulled, kChunkFrames));
      mixer->Mix(discarded.data(), frames);
      pulled += frames;
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return stopping_; });
  }
}

}  // namespace TS50::audio
