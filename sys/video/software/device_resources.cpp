// Software device: creation of textures, surfaces and queries.
#include <bit>

#include "sys/video/software/software_device.h"

namespace TS50::video {

// Asks the adapter's configuration, so creation on this device follows the same format rules as
// CheckFormatSupport.
bool SoftwareDevice::IsCreatable(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
  return SUCCEEDED(CheckFormatSupport(config_, usage, type, format));
}

// The general image size limit holds for every pool. The device's own limits and shape rules come
// after it and are skipped for scratch textures.
bool SoftwareDevice::IsTextureSizeAllowed(UINT width, UINT height, D3DPOOL pool) const {
  if (!IsImageSizeAllowed(width, height)) return false;
  if (pool == D3DPOOL_SCRATCH) return true;  // scratch memory is never drawn, so the device limits do not apply
  if (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight) return false;
  // A power of two has exactly one bit set: 256 by 64 passes, while 100 by 64 fails on its width.
  if ((caps_.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 && !(std::has_single_bit(width) && std::has_single_bit(height))) {
    return false;
  }
  return (caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) == 0 || width == height;
}

namespace {

// A usage bit outside this set makes ResolveTextureLevels refuse the texture, and that includes
// D3DUSAGE_DEPTHSTENCIL.
constexpr DWORD kTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;

// Checks a texture's usage, pool and level count, resolving 0 levels to the full chain.
bool ResolveTextureLevels(DWORD usage, D3DPOOL pool, UINT width, UINT height, UINT* levels) {
  // D3DPOOL_SCRATCH is the highest pool value, so the comparison turns away numbers that name no
  // pool.
  if ((usage & ~kTextureUsages) != 0 || pool > D3DPOOL_SCRATCH) return false;
  if ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) return false;
  if ((usage & D3DUSAGE_DYNAMIC) != 0 && (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH)) return false;
  // The chain halves the larger side down to 1: 256 by 64 has 9 levels, from 256 to 1.
  const UINT fullChain = FullMipChainLength(width, height);
  if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0) {
    // Only the top level is visible; the chain below it belongs to the device.
    if (*levels > 1 || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return false;
    *levels = 1;
    return true;
  }
  // For a 256 by 64 texture a request for 0 levels becomes 9, 4 stays 4, and 10 is refused because
  // no tenth level exists.
  if (*levels == 0) *levels = fullChain;
  return *levels <= fullChain;
}

// Hands a new object to the caller, counted among the live default-pool resources when it lives there.
template <class Object, class Interface>
HRESULT HandOverCreated(Object* created, D3DPOOL pool, Interface** out) {
  // Reset refuses to run while this count is above zero, so a default-pool object created without
  // being counted would let a reset go ahead while the caller still holds it.
  if (pool == D3DPOOL_DEFAULT) created->CountInDefaultPool();
  *out = created;
  return D3D_OK;
}

}  // namespace

// The size is checked first, so the chain length is worked out from allowed dimensions. The level
// count is updated in place. The format check is given the render-target bit alone, since the
// other usages were settled in ResolveTextureLevels.
bool SoftwareDevice::IsTextureCreatable(D3DRESOURCETYPE type, UINT width, UINT height, UINT* levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool) const {
  return IsTextureSizeAllowed(width, height, pool) && ResolveTextureLevels(usage, pool, width, height, levels) &&
         IsCreatable(usage & D3DUSAGE_RENDERTARGET, type, format);
}

HRESULT SoftwareDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  CoreLock lock(Core().mutex);
  // Shared handles are not supported, so any nonnull one is refused. The check also rewrites the
  // local levels value, and the description built below must use that resolved count rather than
  // the caller's 0.
  if (texture == nullptr || sharedHandle != nullptr ||
      !IsTextureCreatable(D3DRTYPE_TEXTURE, width, height, &levels, usage, format, pool)) {
    return D3DERR_INVALIDCALL;
  }
  return HandOverCreated(
      new SoftwareTexture(CoreHandle(), TextureDescription{format, width, height, levels, usage, pool}), pool, texture);
}

HRESULT SoftwareDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) {
  CoreLock lock(Core().mutex);
  // The edge length serves as both width and height, so a cube passes through the same size and
  // chain rules as a flat texture.
  if (cubeTexture == nullptr || sharedHandle != nullptr ||
      !IsTextureCreatable(D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, &levels, usage, format, pool)) {
    return D3DERR_INVALIDCALL;
  }
  return HandOverCreated(
      new SoftwareCubeTexture(CoreHandle(), TextureDescription{format, edgeLength, edgeLength, levels, usage, pool}),
      pool, cubeTexture);
}

// Shared by the render-target and depth-stencil calls, which take no lock themselves. Sizes are
// held to the general image limit and not to the device's texture limits. The result is in the
// default pool, so it blocks Reset while it counts as live.
HRESULT SoftwareDevice::CreateTargetSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD usage, bool lockable, IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle) {
  CoreLock lock(Core().mutex);
  if (surface == nullptr || sharedHandle != nullptr || multiSample != D3DMULTISAMPLE_NONE ||
      !IsImageSizeAllowed(width, height) || !IsCreatable(usage, D3DRTYPE_SURFACE, format)) {
    return D3DERR_INVALIDCALL;
  }
  return HandOverCreated(
      new SoftwareSurface(CoreHandle(), SurfaceDescription{format, width, height, usage, D3DPOOL_DEFAULT, lockable}),
      D3DPOOL_DEFAULT, surface);
}

HRESULT SoftwareDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                           DWORD, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  // The unnamed multisample quality is ignored, which loses nothing because any multisample type
  // other than none is refused.
  return CreateTargetSurface(width, height, format, multiSample, D3DUSAGE_RENDERTARGET, lockable != 0, surface,
                             sharedHandle);
}

HRESULT SoftwareDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                  D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                                  IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  // Depth surfaces made here are not lockable, and the caller's discard request has no effect.
  return CreateTargetSurface(width, height, format, multiSample, D3DUSAGE_DEPTHSTENCIL, false, surface, sharedHandle);
}

HRESULT SoftwareDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  CoreLock lock(Core().mutex);
  // A format is accepted if it works either as a plain surface or as a render target, although the
  // surface itself is created with no usage and is always lockable. The managed pool is refused,
  // and a default-pool surface is counted like any other.
  if (surface == nullptr || sharedHandle != nullptr || !IsImageSizeAllowed(width, height) ||
      pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
      !(IsCreatable(0, D3DRTYPE_SURFACE, format) || IsCreatable(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format))) {
    return D3DERR_INVALIDCALL;
  }
  return HandOverCreated(new SoftwareSurface(CoreHandle(), SurfaceDescription{format, width, height, 0, pool, true}),
                         pool, surface);
}

HRESULT SoftwareDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  CoreLock lock(Core().mutex);
  // Only event queries exist; resource statistics and the others report that they are unsupported.
  if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
  // A null query pointer is a way to ask whether the type is supported: the call succeeds and
  // creates nothing.
  if (query != nullptr) *query = new SoftwareEventQuery(CoreHandle());
  return D3D_OK;
}

}  // namespace TS50::video
