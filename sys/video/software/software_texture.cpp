#include "sys/video/software/software_texture.h"

#include <algorithm>

namespace TS50::video {

UINT FullMipChainLength(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return levels;
}

bool IsLockableTexture(DWORD usage, D3DPOOL pool) {
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0) return false;
  return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

SoftwareBaseTexture* AsSoftwareTexture(IDirect3DBaseTexture9* texture, const DeviceCore& core) {
  auto* software = dynamic_cast<SoftwareBaseTexture*>(texture);
  if (software == nullptr || &software->Counts().Core() != &core) return nullptr;
  return software;
}

LevelChain::LevelChain(const std::shared_ptr<DeviceCore>& core, const TextureDescription& description,
                       RefCountedObject* owner) {
  for (UINT level = 0; level < description.levels; ++level) {
    SurfaceDescription surface;
    surface.format = description.format;
    surface.width = std::max<UINT>(1, description.width >> level);
    surface.height = std::max<UINT>(1, description.height >> level);
    surface.usage = description.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC);
    surface.pool = description.pool;
    surface.lockable = IsLockableTexture(description.usage, description.pool);
    images_.push_back(std::make_unique<Image>(surface.format, surface.width, surface.height));
    surfaces_.push_back(std::make_unique<SoftwareSurface>(core, surface, images_.back().get(), owner, owner));
  }
}

DWORD TextureCommon::SwapLOD(DWORD lod) {
  const DWORD previous = lod_;
  if (description_.pool == D3DPOOL_MANAGED) lod_ = std::min(lod, description_.levels - 1);
  return previous;
}

HRESULT TextureCommon::SwapAutoGenFilter(D3DTEXTUREFILTERTYPE filter) {
  if (filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  autoGenFilter_ = filter;
  return D3D_OK;
}

DWORD TextureCommon::SwapPriority(DWORD priority) {
  const DWORD previous = priority_;
  priority_ = priority;
  return previous;
}

HRESULT TextureCommon::DescribeLevel(LevelChain& chain, UINT level, D3DSURFACE_DESC* desc) {
  SoftwareSurface* surface = chain.Surface(level);
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  return surface->GetDesc(desc);
}

HRESULT TextureCommon::HandOutSurface(LevelChain& chain, UINT level, IDirect3DSurface9** surface) {
  SoftwareSurface* found = chain.Surface(level);
  if (surface == nullptr || found == nullptr) return D3DERR_INVALIDCALL;
  found->AddRef();
  *surface = found;
  return D3D_OK;
}

SoftwareTexture::SoftwareTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description)
    : RefCountedObject(core), TextureCommon(description), chain_(core, description, this) {}

DWORD SoftwareTexture::SetPriority(DWORD priority) {
  CoreLock lock(Core().mutex);
  return SwapPriority(priority);
}

DWORD SoftwareTexture::GetPriority() {
  CoreLock lock(Core().mutex);
  return CurrentPriority();
}

DWORD SoftwareTexture::SetLOD(DWORD lod) {
  CoreLock lock(Core().mutex);
  return SwapLOD(lod);
}

DWORD SoftwareTexture::GetLOD() {
  CoreLock lock(Core().mutex);
  return CurrentLOD();
}

HRESULT SoftwareTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
  CoreLock lock(Core().mutex);
  return SwapAutoGenFilter(filter);
}

D3DTEXTUREFILTERTYPE SoftwareTexture::GetAutoGenFilterType() {
  CoreLock lock(Core().mutex);
  return CurrentAutoGenFilter();
}

HRESULT SoftwareTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return DescribeLevel(chain_, level, desc); }

HRESULT SoftwareTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  return HandOutSurface(chain_, level, surface);
}

HRESULT SoftwareTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  SoftwareSurface* surface = chain_.Surface(level);
  return surface != nullptr ? surface->LockRect(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT SoftwareTexture::UnlockRect(UINT level) {
  SoftwareSurface* surface = chain_.Surface(level);
  return surface != nullptr ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

SoftwareCubeTexture::SoftwareCubeTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description)
    : RefCountedObject(core), TextureCommon(description) {
  for (auto& face : faces_) face = std::make_unique<LevelChain>(core, description, this);
}

DWORD SoftwareCubeTexture::SetPriority(DWORD priority) {
  CoreLock lock(Core().mutex);
  return SwapPriority(priority);
}

DWORD SoftwareCubeTexture::GetPriority() {
  CoreLock lock(Core().mutex);
  return CurrentPriority();
}

DWORD SoftwareCubeTexture::SetLOD(DWORD lod) {
  CoreLock lock(Core().mutex);
  return SwapLOD(lod);
}

DWORD SoftwareCubeTexture::GetLOD() {
  CoreLock lock(Core().mutex);
  return CurrentLOD();
}

HRESULT SoftwareCubeTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
  CoreLock lock(Core().mutex);
  return SwapAutoGenFilter(filter);
}

D3DTEXTUREFILTERTYPE SoftwareCubeTexture::GetAutoGenFilterType() {
  CoreLock lock(Core().mutex);
  return CurrentAutoGenFilter();
}

HRESULT SoftwareCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  return DescribeLevel(*faces_[0], level, desc);
}

HRESULT SoftwareCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  LevelChain* chain = Face(face);
  return chain != nullptr ? HandOutSurface(*chain, level, surface) : D3DERR_INVALIDCALL;
}

HRESULT SoftwareCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                      DWORD flags) {
  LevelChain* chain = Face(face);
  SoftwareSurface* surface = chain != nullptr ? chain->Surface(level) : nullptr;
  return surface != nullptr ? surface->LockRect(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT SoftwareCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  LevelChain* chain = Face(face);
  SoftwareSurface* surface = chain != nullptr ? chain->Surface(level) : nullptr;
  return surface != nullptr ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

}  // namespace TS50::video
