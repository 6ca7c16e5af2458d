// The particle pool: a fixed number of particle records, each on exactly one of two lists, the live
// list (newest first) and the free list. Spawning and killing relink list nodes between them: after
// the pool is made, neither allocates.
#pragma once

#include <cstdint>

#include "core/base/linklist.h"

namespace TS50 {

class TParticleCollection {
 public:
  TParticleCollection() = default;
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;
  virtual ~TParticleCollection() { Clear(); }

  // Drops every particle and rebuilds the pool over count records of floatsPerParticle floats: in
  // externalBuffer when given (never freed here), else in a buffer of its own. The free list starts
  // with the last slot. False, with an empty pool, when a buffer of its own cannot be allocated.
  bool Allocate(int count, int floatsPerParticle, float* externalBuffer);
  void Clear();
  int GetLiveCount() const { return liveCount_; }
  int GetCapacity() const { return capacity_; }
  // Moves one live particle to the front of the free list, so it is the next slot reused.
  void Kill(const TQmList<float*>::iterator& it);
  // The front slot of the free list joins the front of the live list (false when none is free).
  bool SpawnFront() {
    if (!free_.MoveFrontToFrontOf(live_)) return false;
    ++liveCount_;
    return true;
  }

  TQmLinkList<float*>& GetLiveList() { return live_; }
  TQmLinkList<float*>& GetFreeList() { return free_; }

 private:
  float* buffer_ = nullptr;
  int capacity_ = 0;
  bool external_ = false;
  TQmLinkList<float*> live_;
  TQmLinkList<float*> free_;
  int liveCount_ = 0;
};

}  // namespace TS50
