/*
 * Builds 2D and cube textures from chains of levels, in which an image is paired with a surface
 * that passes its references on to the texture. Calls on a level are forwarded to its surface,
 * while samplers get a list of views from SampledLevels. For automatic mipmaps the 2D texture
 * filters level 0 down into private images and rebuilds them when level 0's revision differs from
 * the remembered one. A cube texture keeps six chains and lists its views face by face.
 */
#include "sys/video/software/software_texture.h"

#include <algorithm>
#include <utility>

namespace TS50::video {

UINT FullMipChainLength(UINT width, UINT height) {
  UINT levels = 1;
  // The longer side decides: 64 x 16 is halved six times to reach 1, which gives 7 levels.
  for (UINT side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return levels;
}

bool IsLockableTexture(DWORD usage, D3DPOOL pool) {
  // Tested before the pool, so a render target or depth texture stays unlockable even if it is
  // dynamic or outside the default pool.
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0) return false;
  return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

SoftwareBaseTexture* AsSoftwareTexture(IDirect3DBaseTexture9* texture, const DeviceCore& core) {
  // A cast across to a sibling base, since SoftwareBaseTexture is unrelated to the Direct3D
  // interface; it needs the run-time type and gives null for foreign objects.
  auto* software = dynamic_cast<SoftwareBaseTexture*>(texture);
  if (software == nullptr || &software->Counts().Core() != &core) return nullptr;
  return software;
}

LevelChain::LevelChain(const std::shared_ptr<DeviceCore>& core, const TextureDescription& description,
                       RefCountedObject* owner) {
  for (UINT level = 0; level < description.levels; ++level) {
    SurfaceDescription surface;
    surface.format = description.format;
    // The sides shrink separately and stop at 1: level 5 of 64 x 16 is 2 x 1, because 16 >> 5 is
    // 0. A shift of 32 or more is undefined, so a chain may have at most 32 levels.
    surface.width = std::max<UINT>(1, description.width >> level);
    surface.height = std::max<UINT>(1, description.height >> level);
    // Other usage bits, such as automatic mipmaps, belong to the texture and are not reported by a
    // level's GetDesc.
    surface.usage = description.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC);
    surface.pool = description.pool;
    surface.lockable = IsLockableTexture(description.usage, description.pool);
    // Held by pointer, so the address given to the surface stays valid when the vector grows.
    images_.push_back(std::make_unique<Image>(surface.format, surface.width, surface.height));
    surfaces_.push_back(std::make_unique<SoftwareSurface>(core, surface, images_.back().get(), owner, owner));
  }
}

HRESULT LevelChain::DescribeLevel(UINT level, D3DSURFACE_DESC* desc) {
  SoftwareSurface* surface = Surface(level);
  return surface != nullptr ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT LevelChain::HandOutLevel(UINT level, IDirect3DSurface9** surface) {
  SoftwareSurface* found = Surface(level);
  if (surface == nullptr || found == nullptr) return D3DERR_INVALIDCALL;
  // Goes through the surface rather than the texture, so the surface's own handed-out count rises
  // too and its Release is accepted later.
  found->AddRef();
  *surface = found;
  return D3D_OK;
}

HRESULT LevelChain::LockLevel(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  SoftwareSurface* surface = Surface(level);
  return surface != nullptr ? surface->LockRect(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT LevelChain::UnlockLevel(UINT level) {
  SoftwareSurface* surface = Surface(level);
  return surface != nullptr ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

template <class Interface>
DWORD SoftwareTextureOf<Interface>::SetPriority(DWORD priority) {
  CoreLock lock(Core().mutex);
  return std::exchange(priority_, priority);
}

template <class Interface>
DWORD SoftwareTextureOf<Interface>::GetPriority() {
  CoreLock lock(Core().mutex);
  return priority_;
}

template <class Interface>
DWORD SoftwareTextureOf<Interface>::SetLOD(DWORD lod) {
  CoreLock lock(Core().mutex);
  // The level of detail applies to managed textures only.
  if (description_.pool != D3DPOOL_MANAGED) return lod_;
  // Clamped to the last level: with 7 levels, a request for 9 stores 6. The description must have
  // at least one level, or the subtraction wraps.
  return std::exchange(lod_, std::min(lod, description_.levels - 1));
}

template <class Interface>
DWORD SoftwareTextureOf<Interface>::GetLOD() {
  CoreLock lock(Core().mutex);
  return lod_;
}

template <class Interface>
HRESULT SoftwareTextureOf<Interface>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
  CoreLock lock(Core().mutex);
  if (filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  autoGenFilter_ = filter;
  return D3D_OK;
}

template <class Interface>
D3DTEXTUREFILTERTYPE SoftwareTextureOf<Interface>::GetAutoGenFilterType() {
  CoreLock lock(Core().mutex);
  return autoGenFilter_;
}

// The member templates above are defined in this source file, so a further interface needs its own
// instantiation here.
template class SoftwareTextureOf<IDirect3DTexture9>;
template class SoftwareTextureOf<IDirect3DCubeTexture9>;

// The chain receives this before construction has finished, which works because its surfaces
// merely store the pointer.
SoftwareTexture::SoftwareTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description)
    : SoftwareTextureOf(core, description),
      chain_(core, description, this),
      automaticLevels_((description.usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {}

void SoftwareTexture::GenerateMipSubLevels() {
  CoreLock lock(Core().mutex);
  // Resets the remembered revision to its initial not-built value. The filtering itself waits
  // until SampledLevels next needs the levels.
  subLevelsRevision_ = ~std::uint64_t{0};
}

UINT SoftwareTexture::SampledLevelCount() {
  // Has to agree with SampledLevels: an automatic 64 x 16 texture has level 0 plus 6 sub-levels,
  // so 7, whatever the chain itself holds.
  return automaticLevels_ ? FullMipChainLength(description_.width, description_.height) : chain_.Count();
}

namespace {

// One level half the size of source (a side of 1 stays 1), each texel the rounded mean of the 2 x 2
// (or 2 x 1) texels it covers.
void BoxFilter(const TexelView& source, Image* target) {
  const int width = static_cast<int>(target->Width());
  const int height = static_cast<int>(target->Height());
  // A side of 1 has no second texel to read, so its span drops to 1 and the reads stay inside the
  // source.
  const int spanX = source.width > 1 ? 2 : 1;
  const int spanY = source.height > 1 ? 2 : 1;
  const int count = spanX * spanY;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(target->Bytes() + std::size_t(y) * target->Pitch());
    for (int x = 0; x < width; ++x) {
      std::uint32_t texel = 0;
      // The four bytes of a texel are averaged separately, so one channel cannot carry into the
      // next.
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0;
        for (int dy = 0; dy < spanY; ++dy) {
          for (int dx = 0; dx < spanX; ++dx) {
            // The source pitch counts elements of pixels, whereas the target's pitch above counts
            // bytes. The alpha fill is merged in before averaging, so its bits enter the mean as
            // set.
            const std::uint32_t value =
                source.pixels[std::int64_t(y * spanY + dy) * source.pitch + x * spanX + dx] | source.alphaFill;
            sum += static_cast<int>((value >> shift) & 0xFF);
          }
        }
        // Adding half the count rounds to nearest: four texels summing to 10 give (10 + 2) / 4 =
        // 3, and a sum of 9 gives 2.
        texel |= static_cast<std::uint32_t>((sum + count / 2) / count) << shift;
      }
      row[x] = texel;
    }
  }
  target->MarkModified();
}

}  // namespace

void SoftwareTexture::UpdateAutomaticLevels() {
  Image* top = chain_.Level(0);
  if (subLevelsRevision_ == top->Revision()) return;
  // Draws still in flight may read the old sub-levels or write level 0.
  Core().FinishDrawing();
  subLevels_.clear();
  TexelView source = top->SampleView();
  // Leaves the remembered revision alone, so the next call tries again; SampledLevels meets the
  // same null view and returns null.
  if (source.pixels == nullptr) return;
  for (UINT width = description_.width, height = description_.height; width > 1 || height > 1;) {
    width = std::max<UINT>(1, width / 2);
    height = std::max<UINT>(1, height / 2);
    // BoxFilter writes 32-bit texels, so the sub-levels use this format whatever the texture's own
    // format is.
    subLevels_.push_back(std::make_unique<Image>(D3DFMT_A8R8G8B8, width, height));
    BoxFilter(source, subLevels_.back().get());
    // The next level is filtered from this one, not from level 0. The view survives growth of the
    // vector because the images are held by pointer.
    source = subLevels_.back()->SampleView();
  }
  subLevelsRevision_ = top->Revision();
}

std::shared_ptr<const TextureLevels> SoftwareTexture::SampledLevels() {
  auto levels = std::make_shared<TextureLevels>();
  if (automaticLevels_) {
    // Must run before views are collected, since a rebuild destroys the old sub-level images that
    // earlier views would point into.
    UpdateAutomaticLevels();
    levels->views.push_back(chain_.Level(0)->SampleView());
    for (const auto& level : subLevels_) levels->views.push_back(level->SampleView());
  } else {
    for (UINT level = 0; level < chain_.Count(); ++level) levels->views.push_back(chain_.Level(level)->SampleView());
  }
  levels->levelCount = static_cast<int>(levels->views.size());
  for (const TexelView& view : levels->views) {
    // One level without readable pixels makes the whole texture unavailable, so a caller gets
    // either a complete list or null.
    if (view.pixels == nullptr) return nullptr;
  }
  return levels;
}

std::shared_ptr<const TextureLevels> SoftwareCubeTexture::SampledLevels() {
  auto levels = std::make_shared<TextureLevels>();
  levels->faceCount = 6;
  levels->levelCount = static_cast<int>(faces_[0]->Count());
  for (auto& face : faces_) {
    for (UINT level = 0; level < face->Count(); ++level) {
      // Views lie face by face, so a level is found at face * levelCount + level: with 7 levels,
      // face 2 level 3 is entry 17.
      levels->views.push_back(face->Level(level)->SampleView());
      if (levels->views.back().pixels == nullptr) return nullptr;
    }
  }
  return levels;
}

HRESULT SoftwareTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return chain_.DescribeLevel(level, desc); }

HRESULT SoftwareTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  return chain_.HandOutLevel(level, surface);
}

HRESULT SoftwareTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  return chain_.LockLevel(level, lockedRect, rect, flags);
}

HRESULT SoftwareTexture::UnlockRect(UINT level) { return chain_.UnlockLevel(level); }

SoftwareCubeTexture::SoftwareCubeTexture(std::shared_ptr<DeviceCore> core, const TextureDescription& description)
    : SoftwareTextureOf(core, description) {
  // The faces share one description and one owner, so their chains are equally long and their
  // references meet in this texture's counts.
  for (auto& face : faces_) face = std::make_unique<LevelChain>(core, description, this);
}

HRESULT SoftwareCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  // Face 0 can answer for the others because they were built from the same description.
  return faces_[0]->DescribeLevel(level, desc);
}

HRESULT SoftwareCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  // A face value past the sixth gives null here and ends as an invalid call.
  LevelChain* chain = Face(face);
  return chain != nullptr ? chain->HandOutLevel(level, surface) : D3DERR_INVALIDCALL;
}

HRESULT SoftwareCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                      DWORD flags) {
  LevelChain* chain = Face(face);
  return chain != nullptr ? chain->LockLevel(level, lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT SoftwareCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  LevelChain* chain = Face(face);
  return chain != nullptr ? chain->UnlockLevel(level) : D3DERR_INVALIDCALL;
}

}  // namespace TS50::video
