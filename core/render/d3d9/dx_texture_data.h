// Texture data over the Direct3D-9-shaped device: the choice of device formats, the creation of
// device textures (usage, pool, power-of-two and square rounding), uploading 32-bit pixels into any
// format with a layout and reading them back, locks (render targets through a system-memory copy),
// clearing, copying, and release and restore around a device reset. Failing device calls are
// logged as "DX Error: ..." with the source name ".\dxtexturedata".
#pragma once

#include <cstdint>
#include <memory>

#include "core/render/texture_data.h"
#include "core/render/texture_link.h"
#include "sys/video/device.h"

namespace TS50 {

// The bits per pixel of a format and its channel masks; 0 (masks 0) for a format without a layout.
int GetFormatMasks(video::D3DFORMAT format, video::DWORD* red, video::DWORD* green, video::DWORD* blue,
                   video::DWORD* alpha);

class TDxTextureData final : public TTextureData {
 public:
  // The device formats every texture is made in; D3DFMT_UNKNOWN while none is chosen.
  struct TFormats {
    video::D3DFORMAT alpha = video::D3DFMT_UNKNOWN;
    video::D3DFORMAT opaque = video::D3DFMT_UNKNOWN;
    video::D3DFORMAT renderTarget = video::D3DFMT_UNKNOWN;
  };

  // Chooses, from the render host's device-creation object, the first supported format of each
  // preference list; true only when all three were found. Called when a device is created, reset
  // or tested for acceptance, before any texture is made.
  static bool SelectTextureFormats(video::UINT adapter, video::D3DDEVTYPE deviceType, video::D3DFORMAT adapterFormat);
  static TFormats GetTextureFormats();
  static void SetTextureFormats(const TFormats& formats);

  // The one place device textures are made; null when there is no device, when the loader thread is
  // told to give up its item, or when the device refuses (logged). alpha is carried by the format.
  static video::IDirect3DTexture9* CreateTexture(int width, int height, video::D3DFORMAT format, bool mipmap,
                                                 bool alpha, bool slow, bool dynamic, bool renderTarget);
  // Writes width x height pixels into level 0 of texture; false when it cannot be locked.
  static bool UploadPixels(video::IDirect3DTexture9* texture, int width, int height, bool alpha, bool dynamic,
                           const uint32_t* pixels);
  // Converts width x height pixels into a locked surface of the description's format. A narrower or
  // shorter image has its last column and row repeated once beyond it, so filtering at its edges
  // never reads stale texels. Without alpha every alpha bit is set. A format without a layout
  // writes nothing.
  static bool ConvertFromArgb32(const video::D3DLOCKED_RECT& locked, const video::D3DSURFACE_DESC& description,
                                int width, int height, bool alpha, const uint32_t* pixels);
  // Reads width x height pixels of a locked surface into pixels (rows of width). Narrow fields give
  // their value in the top bits; without alpha (or without an alpha field) alpha is 255. False
  // (logged) for a format without a layout.
  static bool ExtractSurface(const video::D3DSURFACE_DESC& description, int width, int height, bool alpha,
                             uint32_t* pixels, const video::D3DLOCKED_RECT& locked);

  TDxTextureData() = default;
  ~TDxTextureData() override;

  void Release() override;
  // Blank textures come back cleared, kept-pixel textures with their pixels; a texture loaded from
  // a file without kept pixels is left to its owner's reload.
  void Restore() override;
  bool Upload(int width, int height, const uint32_t* pixels) override;
  // Rounds the size as the device demands (not for memory-only textures) and makes the device
  // texture; true without one while the device is lost (false when that meets the loader's give-up for
  // a display change). An earlier device texture is replaced.
  bool Create(int width, int height, bool clear) override;
  // Copies rect (the whole image when null) to (x, y) of destination, clipped to both images; false
  // unless all of rect was copied.
  bool CopyTo(int x, int y, const TRect* rect, const std::shared_ptr<TSurfaceTexture>& destination) override;
  void Clear() override;
  // A8R8G8B8 textures lock in place; other formats through a conversion buffer, written back at
  // Unlock unless the lock was read-only. Render targets are read back into system memory and are
  // always locked read-only.
  bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) override;
  void Unlock() override;
  void PreLoad() override;
  video::IDirect3DTexture9* GetDeviceTexture() const override { return texture_; }

 private:
  bool LockRenderTarget(const video::D3DSURFACE_DESC& description, uint32_t** pixels, int* pitch);
  // Hands out a buffer of the description's size, filled from locked unless discard.
  bool LockThroughBuffer(const video::D3DSURFACE_DESC& description, const video::D3DLOCKED_RECT& locked,
                         bool discard, uint32_t** pixels, int* pitch);

  video::IDirect3DTexture9* texture_ = nullptr;
  std::unique_ptr<uint32_t[]> conversionBuffer_;
  bool readOnlyLock_ = false;
  video::IDirect3DSurface9* readBackSurface_ = nullptr;
};

// The Direct3D texture back end: format selection and the texture-data factory.
class TDxTextureLink final : public TTextureLink {
 public:
  bool SelectTextureFormats(video::UINT adapter, video::D3DDEVTYPE deviceType,
                            video::D3DFORMAT adapterFormat) override {
    return TDxTextureData::SelectTextureFormats(adapter, deviceType, adapterFormat);
  }
  std::unique_ptr<TTextureData> CreateTextureData() override { return std::make_unique<TDxTextureData>(); }
};

}  // namespace TS50
