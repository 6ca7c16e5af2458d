// Textures of the software device: 2D textures and cube textures, each a chain of levels whose
// surfaces share the texture's reference counts.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "sys/video/device.h"
#include "sys/video/software/device_core.h"
#include "sys/video/software/software_surface.h"

namespace TS50::video {

struct TextureDescription {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  UINT levels = 1;  // already resolved: 0 has become the length of the full chain
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_MANAGED;
};

// Number of levels down to 1 x 1.
UINT FullMipChainLength(UINT width, UINT height);
// Texture memory the caller can lock: not a render target, and not in the default pool unless dynamic.
bool IsLockableTexture(DWORD usage, D3DPOOL pool);

// What the device needs of any of its textures.
class SoftwareBaseTexture {
 public:
  // The level the rasteriser samples, or null for a kind it does not sample yet.
  virtual Image* SampledLevel() = 0;
  virtual RefCountedObject& Counts() = 0;

 protected:
  ~SoftwareBaseTexture() = default;
};

SoftwareBaseTexture* AsSoftwareTexture(IDirect3DBaseTexture9* texture, const DeviceCore& core);

// One face's chain of levels with their surfaces.
class LevelChain {
 public:
  LevelChain(const std::shared_ptr<DeviceCore>& core, const TextureDescription& description, RefCountedObject* owner);
  UINT Count() const { return static_cast<UINT>(surfaces_.size()); }
  SoftwareSurface* Surface(UINT level) { return level < surfaces_.size() ? surfaces_[level].get() : nullptr; }
  Image* Level(UINT level) { return level < images_.size() ? images_[level].get() : nullptr; }

  // The texture calls on one level; a level beyond the chain is an invalid call.
  HRESULT DescribeLevel(UINT level, D3DSURFACE_DESC* desc);
  HRESULT HandOutLevel(UINT level, IDirect3DSurface9** surface);
  HRESULT LockLevel(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
  HRESULT UnlockLevel(UINT level);

 private:
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<std::unique_ptr<SoftwareSurface>> surfaces_;
};

// The base-texture half of the 2D and cube kinds: counts, device, priority, level of detail and
// mip filter. Interface is the kind's own device interface.
template <class Interface>
class SoftwareTextureOf : public Interface, public RefCountedObject, public SoftwareBaseTexture {
 public:
  ULONG AddRef() override { return AddExternal(); }
  ULONG Release() override { return ReleaseExternal(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceOfCore(Core(), device); }
  DWORD SetPriority(DWORD priority) override;
  DWORD GetPriority() override;
  void PreLoad() override {}
  DWORD SetLOD(DWORD lod) override;
  DWORD GetLOD() override;
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override;
  void GenerateMipSubLevels() override {}

  RefCountedObject& Counts() override { return *this; }

 protected:
  SoftwareTextureOf(std::shared_ptr<DeviceCore> core, const TextureDescription& description)
      : RefCountedObject(std::move(core)), description_(description) {}

  TextureDescription description_;

 private:
  DWORD lod_ = 0;
  DWORD priority_ = 0;
  D3DTEXTUREFILTERTYPE autoGenFilter_ = D3DTEXF_LINEAR;
};

class SoftwareTexture final : public SoftwareTextureOf<IDirect3DTexture9> {
 public:
  SoftwareTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description);

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return chain_.Count(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

  Image* SampledLevel() override { return chain_.Level(0); }

 private:
  LevelChain chain_;
};

class SoftwareCubeTexture final : public SoftwareTextureOf<IDirect3DCubeTexture9> {
 public:
  SoftwareCubeTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description);

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return faces_[0]->Count(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

  // Cube sampling comes with the 3D pipeline; until then a bound cube texture reads as unbound.
  Image* SampledLevel() override { return nullptr; }

 private:
  LevelChain* Face(D3DCUBEMAP_FACES face) { return face < faces_.size() ? faces_[face].get() : nullptr; }

  std::array<std::unique_ptr<LevelChain>, 6> faces_;
};

}  // namespace TS50::video
