/*
 * Copies a 32-bit surface into a tightly packed vector by locking it, and falls back to a
 * system-memory copy when a render target cannot be locked. ReadBackBufferPixels sends buffer 0
 * down the same path. The surfaces obtained here are released before returning, whether or not the
 * read worked.
 */
#include "sys/video/surface_pixels.h"

#include <cstring>

namespace TS50::video {

namespace {

bool CopyLocked(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, std::vector<std::uint32_t>* pixels) {
  D3DLOCKED_RECT locked;
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  pixels->resize(std::size_t{desc.Width} * desc.Height);
  // Rows are copied one at a time because Pitch may exceed the row's bytes: width 3 with a pitch
  // of 16 copies 12 and skips 4.
  for (UINT y = 0; y < desc.Height; ++y) {
    std::memcpy(pixels->data() + std::size_t{y} * desc.Width,
                static_cast<const std::uint8_t*>(locked.pBits) + std::size_t{y} * locked.Pitch,
                desc.Width * sizeof(std::uint32_t));
  }
  surface->UnlockRect();
  return true;
}

}  // namespace

bool ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface, std::vector<std::uint32_t>* pixels,
                       UINT* width, UINT* height) {
  D3DSURFACE_DESC desc;
  if (surface == nullptr || pixels == nullptr || FAILED(surface->GetDesc(&desc)) ||
      (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8)) {
    return false;
  }
  // The size is written before the read, so it is set even when the read then fails.
  if (width != nullptr) *width = desc.Width;
  if (height != nullptr) *height = desc.Height;
  if (CopyLocked(surface, desc, pixels)) return true;
  if (device == nullptr || (desc.Usage & D3DUSAGE_RENDERTARGET) == 0) return false;
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData needs a system-memory target of the same size and format.
  if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr))) {
    return false;
  }
  const bool read = SUCCEEDED(device->GetRenderTargetData(surface, copy)) && CopyLocked(copy, desc, pixels);
  copy->Release();
  return read;
}

std::vector<std::uint32_t> ReadBackBufferPixels(IDirect3DDevice9* device) {
  std::vector<std::uint32_t> pixels;
  IDirect3DSurface9* backBuffer = nullptr;
  if (device == nullptr || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return pixels;
  if (!ReadSurfacePixels(device, backBuffer, &pixels)) pixels.clear();
  backBuffer->Release();
  return pixels;
}

}  // namespace TS50::video
