/*
 * Feeds a voice with PCM from a queue of sources. Fill reads the front source from position_, and
 * when that source gives out, FinishFrontSource restarts it or moves it to the read-through list,
 * hands the instance to the next sound and posts an event; Rewind puts the listed sounds back. The
 * voice lock guards this state. Posting takes the manager's lock, so a caller of Fill should
 * already hold that one to keep the locking order.
 */
#include "core/sound/sound_spooler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/sound/sound_data_source.h"
#include "core/sound/sound_manager.h"
#include "core/sound/sound_notification.h"

namespace TS50 {

TSoundSpooler::TSoundSpooler(std::shared_ptr<TSound> owner, std::shared_ptr<TSoundDataSource> source) {
  queue_.push_back({std::move(owner), std::move(source)});
}

TSoundSpooler::~TSoundSpooler() = default;

void TSoundSpooler::BindInstance(std::weak_ptr<TSoundInstance> instance) {
  TMutexLock lock(lock_);
  // Held weakly, because the instance owns this voice and a shared pointer would keep both alive
  // for ever.
  instance_ = std::move(instance);
}

void TSoundSpooler::Enqueue(std::shared_ptr<TSound> owner, std::shared_ptr<TSoundDataSource> source) {
  TMutexLock lock(lock_);
  queue_.push_back({std::move(owner), std::move(source)});
}

void TSoundSpooler::SetListener(TSoundListener* listener) {
  TMutexLock lock(lock_);
  listener_ = listener;
}

float TSoundSpooler::GetDuration() {
  TMutexLock lock(lock_);
  float seconds = 0;
  for (const TEntry& entry : queue_) {
    if (entry.source) seconds += entry.source->GetDuration();
  }
  return seconds;
}

std::shared_ptr<TSoundDataSource> TSoundSpooler::GetFrontSource() {
  TMutexLock lock(lock_);
  return queue_.empty() ? nullptr : queue_.front().source;
}

int TSoundSpooler::GetSampleRate() {
  const auto source = GetFrontSource();
  return source ? source->GetSampleRate() : 0;
}

int TSoundSpooler::GetChannels() {
  const auto source = GetFrontSource();
  return source ? source->GetChannels() : 0;
}

void TSoundSpooler::Rewind() {
  TMutexLock lock(lock_);
  position_ = 0;
  if (readThrough_.empty()) return;
  // Walked backwards because push_front reverses the order: with A and B read and C queued, B goes
  // in first, then A, giving A, B, C.
  for (auto entry = readThrough_.rbegin(); entry != readThrough_.rend(); ++entry) {
    if (std::shared_ptr<TSound> owner = entry->owner.lock()) queue_.push_front({std::move(owner), entry->source});
  }
  readThrough_.clear();
  const std::shared_ptr<TSoundInstance> instance = instance_.lock();
  TSoundManager* manager = TSoundManager::GetInstance();
  if (instance != nullptr && manager != nullptr && !queue_.empty()) manager->ReassignOwner(instance, queue_.front().owner);
}

bool TSoundSpooler::Fill(uint32_t count, uint8_t* destination, uint32_t* written, bool loop) {
  TMutexLock lock(lock_);
  std::memset(destination, 0, count);
  *written = 0;
  bool finished = queue_.empty();
  while (count > 0 && !finished) {
    TSoundDataSource* source = queue_.front().source.get();
    uint32_t n = count;
    if (source == nullptr) {
      n = 0;
      finished = true;
    } else {
      const uint64_t total = source->GetTotalBytes();
      // At position 900 of a 1000-byte source a request for 300 is cut to 100 and ends the source.
      // Reaching the total exactly ends it too. A total of 4 GiB or more is not compared; such a
      // source ends with a short read.
      if (total < (uint64_t{1} << 32) && position_ + uint64_t{count} >= total) {
        n = total > position_ ? static_cast<uint32_t>(total - position_) : 0;
        finished = true;
      }
      const uint32_t got = n > 0 ? source->Read(destination + *written, position_, n) : 0;
      if (got < n) {
        n = got;
        finished = true;
      }
    }
    position_ += n;
    *written += n;
    count -= n;
    // When a restart or a next source clears `finished`, the loop fills the rest of the same
    // buffer from it, so the sounds join without a gap.
    if (finished) FinishFrontSource(loop, &finished);
  }
  return !finished;
}

void TSoundSpooler::FinishFrontSource(bool loop, bool* finished) {
  // Starting again a source that gave nothing from its first byte would spin here for ever.
  if (loop && position_ > 0) {
    *finished = false;
    position_ = 0;
    return;
  }
  const TEntry done = std::move(queue_.front());
  queue_.pop_front();
  readThrough_.push_back({done.owner, done.source});
  position_ = 0;
  *finished = queue_.empty();
  const std::shared_ptr<TSoundInstance> instance = instance_.lock();
  TSoundManager* manager = TSoundManager::GetInstance();
  if (instance == nullptr || manager == nullptr) return;
  if (!queue_.empty()) manager->ReassignOwner(instance, queue_.front().owner);
  if (listener_ != nullptr) {
    // 2.5 seconds gives 2500. NaN passes through the clamp, so it is tested before the cast, which
    // would be undefined for it.
    const double ms = done.source ? std::clamp(done.source->GetDuration() * 1000.0, 0.0, double{UINT32_MAX}) : 0;
    const auto position = queue_.empty() && !std::isnan(ms) ? static_cast<uint32_t>(ms) : 0u;
    manager->PostNotification({instance, listener_, position});
  }
}

}  // namespace TS50
