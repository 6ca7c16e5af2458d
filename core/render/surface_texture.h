// A texture that owns its pixels: one block of texture data, loaded from an image file (with an
// optional alpha mask) or created blank. Loading happens on the loader thread; reading the size,
// drawing, locking, clearing, copying or saving a texture not yet loaded loads it first.
#pragma once

#include <memory>

#include "core/base/math/rect.h"
#include "core/base/mutex.h"
#include "core/render/texture.h"

namespace TS50 {

class TSurfaceTexture : public TTexture {
 public:
  TS50_ASSET_KIND(TSurfaceTexture, TTexture)

  // Data from the platform's texture back end.
  TSurfaceTexture();
  ~TSurfaceTexture() override;

  // The texture for the image file behind name (options kept in its data's name), cached under
  // name and queued for loading; with wait, loaded before returning (empty when that failed). A
  // name with the option "noqueue" is neither cached nor queued: it loads on first use. Empty when
  // there is no file or another kind of asset holds the name.
  static std::shared_ptr<TSurfaceTexture> Get(const TString& name, bool wait);
  // The colour image with the mask's red channel as alpha, cached under colourName + "?mask=" +
  // maskName. Without loadNow it loads on first use; with it, an empty pointer when loading failed.
  static std::shared_ptr<TSurfaceTexture> GetMasked(const TString& colourName, const TString& maskName, bool loadNow);
  // A blank texture, loaded at once; unless unregistered, cached under its address ("<hex>:tex:r").
  // Empty when the device texture cannot be made.
  static std::shared_ptr<TSurfaceTexture> Create(int width, int height, bool hasAlpha, TTextureKind kind,
                                                 bool unregistered, bool clear);
  // The surface texture whose pixels texture shows: itself, or a proxy's target resolved in turn.
  static std::shared_ptr<TSurfaceTexture> Resolve(const std::shared_ptr<TTexture>& texture);

  // Both leave alone a texture whose load is in progress: the loader loads it again when the load
  // gave up its device work for the change.
  void OnDeviceLost() override;
  // Rebuilds the data; a texture made from a file that keeps no pixels is queued for a reload.
  void OnDeviceRestore() override;
  // Holds the load lock throughout.
  bool DoLoad() override;

  // Nothing without data, outside a 2D block, for a memory-only texture or when the device
  // texture is missing.
  void Draw(const TDrawParams& params) override;
  // Copies sourceRect (clipped to this image; the whole image when null) to (x, y) of destination,
  // clipped to the destination; false unless all of sourceRect was copied. Refused on the main thread
  // inside a draw block.
  bool CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) override;
  // Holds the renderer mutex until Unlock. A render target only locks read-only.
  bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) override;
  void Unlock() override;
  bool IsLocked() override;
  int GetWidth() override;
  int GetHeight() override;
  // Width and height from one load.
  TPoint GetImageSize();
  TString GetName() override;
  bool IsSlow() override;
  bool IsRenderTarget() override;
  bool HasAlpha() override;
  // Transparent black.
  void Clear() override;
  // ".jpg" or ".png" (by substring, ".jpg" first); quality 0 to 1 for JPEG.
  bool Save(const TString& path, float quality) override;
  bool IsNoRotate() override;
  bool GetUVTransform(TUVTransform* transform, bool* rotated) override;
  TTextureData* GetData() override { return data_.get(); }

  // The device texture's size after the device's rounding; (0, 0) without data.
  TPoint GetAllocatedSize();
  // Called after every successful load or creation.
  virtual void OnLoaded() {}

 private:
  // Loads now when nothing has loaded yet.
  void EnsureLoaded();
  // Marks the device texture as padded (its texture coordinates scaled) when it is larger than the image.
  void UpdateUVScale();

  std::unique_ptr<TTextureData> data_;
  // Held by a load while it fills the data; the device events only try it. Taken before the renderer
  // mutex.
  TMutex loadLock_;
  // The renderer mutex a lock holds until Unlock; null without one.
  TMutex* heldLock_ = nullptr;
};

// Makes "jpg", "png", "jp2" and "pvr" names textures in the asset manager (TTexture::Get).
void RegisterTextureKinds();

}  // namespace TS50
