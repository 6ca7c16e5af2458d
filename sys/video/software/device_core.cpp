/*
 * Carries out the waiting and lifetime rules that device objects share. Counts change under the
 * device's lock, and a release that leaves both at zero waits for drawing and then deletes the
 * object. Callers of DeleteIfUnused must not touch members afterwards.
 */
#include "sys/video/software/device_core.h"

#include "sys/video/software/raster/banded_rasteriser.h"

namespace TS50::video {

void DeviceCore::FinishDrawing() {
  if (bands == nullptr) return;
  bands->Finish();
  bands->ForgetKeptFrame();
}

void DeviceCore::FinishDrawingToRead() {
  if (bands != nullptr) bands->Finish();
}

RefCountedObject::~RefCountedObject() {
  if (inDefaultPool_) --core_->defaultPoolObjects;
}

void RefCountedObject::CountInDefaultPool() {
  CoreLock lock(core_->mutex);
  // Keeps a repeated call from counting twice, as the destructor subtracts once.
  if (inDefaultPool_) return;
  inDefaultPool_ = true;
  ++core_->defaultPoolObjects;
}

ULONG RefCountedObject::AddExternal() {
  CoreLock lock(core_->mutex);
  return ++external_;
}

ULONG RefCountedObject::ReleaseExternal() {
  std::shared_ptr<DeviceCore> keepCore = core_;  // the lock must outlive this object
  std::unique_lock<std::recursive_mutex> lock(keepCore->mutex);
  if (external_ == 0) return 0;  // an extra Release is ignored rather than freeing twice
  // Saved now because the object may be gone before the return.
  const ULONG remaining = --external_;
  DeleteIfUnused(lock);
  return remaining;
}

void RefCountedObject::AddBinding() {
  CoreLock lock(core_->mutex);
  ++bindings_;
}

void RefCountedObject::ReleaseBinding() {
  std::shared_ptr<DeviceCore> keepCore = core_;
  std::unique_lock<std::recursive_mutex> lock(keepCore->mutex);
  if (bindings_ == 0) return;
  --bindings_;
  DeleteIfUnused(lock);
}

void RefCountedObject::DeleteIfUnused(std::unique_lock<std::recursive_mutex>& lock) {
  if (external_ != 0 || bindings_ != 0) return;
  core_->FinishDrawing();  // a draw in flight may still read this object's pixels
  delete this;
  // Valid after the delete: the lock is the caller's local, and its keepCore still holds the
  // mutex.
  lock.unlock();
}

}  // namespace TS50::video
