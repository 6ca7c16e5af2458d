// State shared by a software device and every object it created: the device's recursive lock and the
// way back to the device, which outlives neither.
#pragma once

#include <memory>
#include <mutex>

#include "sys/video/d3d_types.h"

namespace TS50::video {

class SoftwareDevice;
class IDirect3DDevice9;
class BandedRasteriser;

struct DeviceCore {
  std::recursive_mutex mutex;
  SoftwareDevice* device = nullptr;    // null once the device is gone
  std::size_t defaultPoolObjects = 0;  // live resources in D3DPOOL_DEFAULT: Reset refuses while any exist
  BandedRasteriser* bands = nullptr;   // the device's drawing threads, when it has several

  // Waits until every draw call made so far is drawn: before anything changes pixels a draw may use,
  // or frees an object one may refer to. The frame the drawing threads keep is forgotten, since what
  // follows may change what it drew or read. Called with the lock held.
  void FinishDrawing();
  // The same before something that only reads pixels or changes no pixel, which leaves the kept frame.
  void FinishDrawingToRead();
};

using CoreLock = std::lock_guard<std::recursive_mutex>;

// GetDevice of every device object: the device with one more reference, or D3DERR_INVALIDCALL once it
// is gone.
HRESULT GetDeviceOfCore(DeviceCore& core, IDirect3DDevice9** device);

// Reference counts of a device object. External references are the caller's (AddRef/Release); binding
// references are the device's own (a bound texture or render target). The object is deleted when both
// reach zero, so a texture released while bound lives until it is unbound, as in Direct3D 9.
class RefCountedObject {
 public:
  explicit RefCountedObject(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  ULONG AddExternal();
  ULONG ReleaseExternal();
  void AddBinding();
  void ReleaseBinding();
  // Counts this object among the live default-pool resources until it is deleted.
  void CountInDefaultPool();

  DeviceCore& Core() const { return *core_; }
  const std::shared_ptr<DeviceCore>& CoreHandle() const { return core_; }

 protected:
  virtual ~RefCountedObject();

 private:
  void DeleteIfUnused(std::unique_lock<std::recursive_mutex>& lock);

  std::shared_ptr<DeviceCore> core_;
  ULONG external_ = 1;
  ULONG bindings_ = 0;
  bool inDefaultPool_ = false;
};

}  // namespace TS50::video
