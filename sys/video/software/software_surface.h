// A surface of the software device: standalone (render target, depth buffer, offscreen surface), a level
// of a texture, or one of the device's own (back buffer, automatic depth buffer).
#pragma once

#include <memory>

#include "sys/video/device.h"
#include "sys/video/software/device_core.h"
#include "sys/video/software/image.h"

namespace TS50::video {

struct SurfaceDescription {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool lockable = false;
};

class SoftwareSurface final : public IDirect3DSurface9, public RefCountedObject {
 public:
  // A standalone surface that owns its image.
  SoftwareSurface(std::shared_ptr<DeviceCore> core, const SurfaceDescription& description);
  // A surface over an image owned elsewhere. countOwner receives the caller's references; bindOwner the
  // device's (null when the device owns the surface itself).
  SoftwareSurface(std::shared_ptr<DeviceCore> core, const SurfaceDescription& description, Image* image,
                  RefCountedObject* countOwner, RefCountedObject* bindOwner);
  ~SoftwareSurface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD SetPriority(DWORD priority) override;
  DWORD GetPriority() override;
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  // Device-side references of a bound render target or depth buffer.
  void Bind();
  void Unbind();

  // References the caller holds on a surface whose counts belong to its owner.
  ULONG HandedOutReferences() const { return handedOut_; }
  const SurfaceDescription& Description() const { return description_; }
  Image& Pixels() { return *image_; }
  bool IsLocked() const { return locked_; }

 private:
  SurfaceDescription description_;
  std::unique_ptr<Image> ownedImage_;
  Image* image_;
  RefCountedObject* countOwner_;
  RefCountedObject* bindOwner_;
  DWORD priority_ = 0;
  ULONG handedOut_ = 0;
  bool locked_ = false;
  bool lockedReadOnly_ = false;
};

// The software surface behind an interface pointer, or null for an object of another device or kind.
SoftwareSurface* AsSoftwareSurface(IDirect3DSurface9* surface, const DeviceCore& core);

}  // namespace TS50::video
