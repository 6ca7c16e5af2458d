/*
 * Implements surfaces that own their image or look onto one held by a texture or the device. Two
 * pointers decide where references go: countOwner_ receives the caller's, bindOwner_ the device's,
 * and a standalone surface is both for itself. LockRect waits for drawing, then hands out a
 * pointer straight into the image; UnlockRect ends that access and marks the image modified unless
 * the lock was read-only.
 */
#include "sys/video/software/software_surface.h"

namespace TS50::video {

// image_ is set from ownedImage_, so ownedImage_ must stay declared before it in the class.
SoftwareSurface::SoftwareSurface(std::shared_ptr<DeviceCore> core, const SurfaceDescription& description)
    : RefCountedObject(std::move(core)),
      description_(description),
      ownedImage_(std::make_unique<Image>(description.format, description.width, description.height)),
      image_(ownedImage_.get()),
      countOwner_(this),
      bindOwner_(this) {}

SoftwareSurface::SoftwareSurface(std::shared_ptr<DeviceCore> core, const SurfaceDescription& description, Image* image,
                                 RefCountedObject* countOwner, RefCountedObject* bindOwner)
    : RefCountedObject(std::move(core)),
      description_(description),
      image_(image),
      countOwner_(countOwner),
      bindOwner_(bindOwner) {}

SoftwareSurface::~SoftwareSurface() = default;

ULONG SoftwareSurface::AddRef() {
  CoreLock lock(Core().mutex);
  // The owner's count mixes references from several sources, so this surface's share is tracked
  // here for Release to check.
  if (countOwner_ != this) ++handedOut_;
  return countOwner_->AddExternal();
}

ULONG SoftwareSurface::Release() {
  if (countOwner_ == this) return ReleaseExternal();
  const std::shared_ptr<DeviceCore> keepCore = CoreHandle();  // releasing the owner may delete this surface
  // Declared after keepCore and so destroyed before it: the mutex is unlocked while the core still
  // exists.
  CoreLock lock(keepCore->mutex);
  if (handedOut_ == 0) return 0;  // more releases than references: ignored rather than freeing the owner
  // Must come before the owner's release, which may delete this surface; no member is touched
  // afterwards.
  --handedOut_;
  return countOwner_->ReleaseExternal();
}

HRESULT SoftwareSurface::GetDevice(IDirect3DDevice9** device) { return GetDeviceOfCore(Core(), device); }

DWORD SoftwareSurface::SetPriority(DWORD priority) {
  CoreLock lock(Core().mutex);
  const DWORD previous = priority_;
  priority_ = priority;
  return previous;
}

DWORD SoftwareSurface::GetPriority() {
  CoreLock lock(Core().mutex);
  return priority_;
}

HRESULT SoftwareSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  desc->Format = description_.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = description_.usage;
  desc->Pool = description_.pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = description_.width;
  desc->Height = description_.height;
  return D3D_OK;
}

HRESULT SoftwareSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  CoreLock lock(Core().mutex);
  Core().FinishDrawing();
  // One lock at a time, and depth images are refused even when the description says lockable.
  if (lockedRect == nullptr || locked_ || !description_.lockable || image_->IsDepth()) return D3DERR_INVALIDCALL;
  RECT area{0, 0, static_cast<LONG>(description_.width), static_cast<LONG>(description_.height)};
  if (rect != nullptr) {
    // Right and bottom are exclusive: on a 64 x 64 surface a right of 64 is accepted and 65 is
    // not. Empty and reversed rectangles fail as well.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > area.right || rect->bottom > area.bottom) {
      return D3DERR_INVALIDCALL;
    }
    area = *rect;
  }
  const UINT bytesPerPixel = image_->Layout().bytesPerPixel;
  lockedRect->Pitch = static_cast<INT>(image_->Pitch());
  // With a pitch of 256 and 4 bytes per pixel, top 2 and left 3 give an offset of 2 * 256 + 3 * 4
  // = 524 bytes.
  lockedRect->pBits =
      image_->Bytes() + std::size_t(area.top) * image_->Pitch() + std::size_t(area.left) * bytesPerPixel;
  locked_ = true;
  // Remembered because UnlockRect is given no flags.
  lockedReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
  return D3D_OK;
}

HRESULT SoftwareSurface::UnlockRect() {
  CoreLock lock(Core().mutex);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (!lockedReadOnly_) image_->MarkModified();
  return D3D_OK;
}

void SoftwareSurface::Bind() {
  if (bindOwner_ != nullptr) bindOwner_->AddBinding();
}

void SoftwareSurface::Unbind() {
  if (bindOwner_ != nullptr) bindOwner_->ReleaseBinding();
}

SoftwareSurface* AsSoftwareSurface(IDirect3DSurface9* surface, const DeviceCore& core) {
  // The cast gives null for a null pointer and for another implementation's surface; the core's
  // address then tells this device's surfaces from another's.
  auto* software = dynamic_cast<SoftwareSurface*>(surface);
  if (software == nullptr || &software->Core() != &core) return nullptr;
  return software;
}

}  // namespace TS50::video
