// The renderer mutex as texture code takes it: device texture creation, uploads, locks, clears and
// copies hold it, so the loader thread never uses the device while the main thread is inside a frame
// and no two threads call the device at once. Without a renderer there is nothing to take.
#pragma once

#include "core/base/mutex.h"
#include "core/render/renderer_state.h"

namespace TS50 {

// The renderer mutex; null while there is no renderer.
inline TMutex* FindRendererMutex() {
  TRendererState* state = TRendererState::GetInstance();
  return state ? &state->mutex : nullptr;
}

// Holds the renderer mutex for a scope.
class TRendererLock {
 public:
  TRendererLock() : mutex_(FindRendererMutex()) {
    if (mutex_) mutex_->Lock();
  }
  ~TRendererLock() {
    if (mutex_) mutex_->Unlock();
  }
  TRendererLock(const TRendererLock&) = delete;
  TRendererLock& operator=(const TRendererLock&) = delete;

 private:
  TMutex* mutex_;
};

}  // namespace TS50
