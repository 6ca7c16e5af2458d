// Voice events handed from the sound thread to the main thread through the sound manager's queue.
#pragma once

#include <cstdint>
#include <memory>

namespace TS50 {

class TSoundInstance;

// Told about a voice's queue on the main thread, without the sound manager's lock, so it may call any
// sound function. The system installs none of its own.
class TSoundListener {
 public:
  virtual ~TSoundListener() = default;
  // The voice has moved on to its next queued source.
  virtual void OnNextSource(const std::shared_ptr<TSoundInstance>& instance) = 0;
  // The voice's last queued source has been read and its clock has reached the sound's duration.
  virtual void OnSoundEnded(const std::shared_ptr<TSoundInstance>& instance) = 0;
};

struct TSoundNotification {
  std::shared_ptr<TSoundInstance> instance;
  TSoundListener* listener = nullptr;
  // Milliseconds of the instance's clock at which to deliver it; 0: at once, as a next-source event.
  uint32_t position = 0;
};

}  // namespace TS50
