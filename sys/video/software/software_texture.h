// Textures of the software device: 2D textures and cube textures, each a chain of levels whose
// surfaces share the texture's reference counts.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "sys/video/device.h"
#include "sys/video/software/device_core.h"
#include "sys/video/software/raster/raster_setup.h"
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
  // Level 0 of a 2D texture, which fixed-function stages sample; null for a cube texture.
  virtual Image* SampledLevel() = 0;
  // Every level the samplers may read, automatic sub-levels included (rebuilt first when level 0
  // changed since they were made). Called with the device's lock held.
  virtual std::shared_ptr<const TextureLevels> SampledLevels() = 0;
  // How many levels SampledLevels holds, without building them.
  virtual UINT SampledLevelCount() = 0;
  virtual bool IsCube() const = 0;
  virtual DWORD MostDetailedLevel() = 0;  // SetLOD's level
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
  RefCountedObject& Counts() override { return *this; }
  DWORD MostDetailedLevel() override { return lod_; }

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
  void GenerateMipSubLevels() override;

  Image* SampledLevel() override { return chain_.Level(0); }
  std::shared_ptr<const TextureLevels> SampledLevels() override;
  UINT SampledLevelCount() override;
  bool IsCube() const override { return false; }

 private:
  // Rebuilds the automatic sub-levels by box filtering when level 0 changed since they were made.
  void UpdateAutomaticLevels();

  LevelChain chain_;
  bool automaticLevels_;                             // D3DUSAGE_AUTOGENMIPMAP: the device owns the chain below 0
  std::vector<std::unique_ptr<Image>> subLevels_;    // levels 1.. of an automatic chain
  std::uint64_t subLevelsRevision_ = ~std::uint64_t{0};  // level 0's revision they were built from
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
  void GenerateMipSubLevels() override {}

  // Cube textures are sampled by direction, which only programs provide: fixed-function stages read
  // one as unbound.
  Image* SampledLevel() override { return nullptr; }
  std::shared_ptr<const TextureLevels> SampledLevels() override;
  UINT SampledLevelCount() override { return faces_[0]->Count(); }
  bool IsCube() const override { return true; }

 private:
  LevelChain* Face(D3DCUBEMAP_FACES face) { return face < faces_.size() ? faces_[face].get() : nullptr; }

  std::array<std::unique_ptr<LevelChain>, 6> faces_;
};

}  // namespace TS50::video
