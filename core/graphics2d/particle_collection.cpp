/*
 * Builds and empties the particle pool: one float array is cut into equal records, and the lists
 * hold the records' addresses.
 */
#include "core/graphics2d/particle_collection.h"

#include <new>

namespace TS50 {

bool TParticleCollection::Allocate(int count, int floatsPerParticle, float* externalBuffer) {
  Clear();
  if (count <= 0 || floatsPerParticle <= 0) return count == 0;
  // The product is formed in size_t, so large counts do not overflow int.
  const size_t floats = static_cast<size_t>(count) * static_cast<size_t>(floatsPerParticle);
  if (externalBuffer != nullptr) {
    buffer_ = externalBuffer;
    external_ = true;
  } else {
    buffer_ = new (std::nothrow) float[floats];
    if (buffer_ == nullptr) return false;
  }
  capacity_ = count;
  for (int i = 0; i < count; ++i) free_.PushFront(buffer_ + static_cast<size_t>(i) * floatsPerParticle);
  return true;
}

void TParticleCollection::Clear() {
  if (!external_) delete[] buffer_;
  buffer_ = nullptr;
  capacity_ = 0;
  external_ = false;
  liveCount_ = 0;
  live_.Clear();
  free_.Clear();
}

void TParticleCollection::Kill(const TQmList<float*>::iterator& it) {
  // The count falls only when the node really moved, keeping it equal to the live list's length.
  if (live_.MoveToFrontOf(it, free_)) --liveCount_;
}

}  // namespace TS50
