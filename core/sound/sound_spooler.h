// The queue of sounds a voice reads its PCM from, front to back, and the voice lock that guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/base/mutex.h"

namespace TS50 {

class TSound;
class TSoundDataSource;
class TSoundInstance;
class TSoundListener;

class TSoundSpooler {
 public:
  // A voice starts with exactly one entry: its sound and that sound's source.
  TSoundSpooler(std::shared_ptr<TSound> owner, std::shared_ptr<TSoundDataSource> source);
  virtual ~TSoundSpooler();
  TSoundSpooler(const TSoundSpooler&) = delete;
  TSoundSpooler& operator=(const TSoundSpooler&) = delete;

  // The instance that owns the voice, once, right after it is first held by a shared pointer.
  void BindInstance(std::weak_ptr<TSoundInstance> instance);
  // Queues another sound to play after the ones queued.
  void Enqueue(std::shared_ptr<TSound> owner, std::shared_ptr<TSoundDataSource> source);
  // Told through the sound manager's queue when the voice moves on or runs out; null for none.
  void SetListener(TSoundListener* listener);

  // Seconds: the sum of the queued sources' durations.
  float GetDuration();
  // The front entry's source and its format; null and 0 with an empty queue.
  std::shared_ptr<TSoundDataSource> GetFrontSource();
  int GetSampleRate();
  int GetChannels();

  // Reads up to `count` bytes into `destination` from the queue, zeroing what it does not fill, and
  // tells in *written how many it read. A looping voice starts its source again within the same fill;
  // otherwise a finished source leaves the queue, handing the instance to the next entry's sound. A
  // source that gives nothing from its start ends the data even when looping. False once the queue has
  // nothing more to give.
  bool Fill(uint32_t count, uint8_t* destination, uint32_t* written, bool loop);

  // The voice lock: recursive, taken after the sound manager's lock, never before.
  TMutex& GetLock() { return lock_; }

 protected:
  // Back to the first byte of the first sound read since the voice began: the sounds read through go
  // back in front of those still queued (one whose owner has been released stays gone), and the front
  // sound owns the instance again.
  void Rewind();

 private:
  struct TEntry {
    std::shared_ptr<TSound> owner;
    std::shared_ptr<TSoundDataSource> source;
  };

  // A sound read through, kept for Rewind without keeping its owner alive.
  struct TReadEntry {
    std::weak_ptr<TSound> owner;
    std::shared_ptr<TSoundDataSource> source;
  };

  // The front entry's source has given all it will: start it again or move on.
  void FinishFrontSource(bool loop, bool* finished);

  TMutex lock_;
  std::deque<TEntry> queue_;
  std::vector<TReadEntry> readThrough_;  // in the order they were read
  uint32_t position_ = 0;  // bytes into the front source
  TSoundListener* listener_ = nullptr;
  std::weak_ptr<TSoundInstance> instance_;
};

}  // namespace TS50
