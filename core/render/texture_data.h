// The platform-independent description of a texture's pixels and the device texture behind them.
// Every surface texture owns one; the platform's implementation makes and fills the device texture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/render/pixel_buffer.h"
#include "core/render/texture.h"
#include "sys/video/device.h"

namespace TS50 {

class TSurfaceTexture;

// Flag bits of texture data.
enum TTextureFlag : uint8_t {
  kTexPadded = 0x01,        // the device texture is larger than the image
  kTexRenderTarget = 0x02,
  kTexAlpha = 0x04,
  kTexAlphaFromFile = 0x08,  // alpha follows what the image file holds
  kTexMipmap = 0x10,
  kTexSlow = 0x20,  // kept in memory only, never drawn
  kTexDynamic = 0x40,
  kTexKeepPixels = 0x80,
};

// State bits of texture data.
enum TTextureStateBit : uint8_t {
  kTexLocked = 0x02,
  kTexNoRotate = 0x04,
};

class TTextureData {
 public:
  TTextureData() = default;
  TTextureData(const TTextureData&) = delete;
  TTextureData& operator=(const TTextureData&) = delete;
  virtual ~TTextureData() = default;

  // Gives up what lives in video memory (device loss, destruction).
  virtual void Release() = 0;
  // Rebuilds what it can after a device reset.
  virtual void Restore() = 0;
  virtual bool Upload(int width, int height, const uint32_t* pixels) = 0;
  virtual bool Create(int width, int height, bool clear) = 0;
  // Copies what of rect (the whole image when null) lies inside both images; false unless that is all
  // of it.
  virtual bool CopyTo(int x, int y, const TRect* rect, const std::shared_ptr<TSurfaceTexture>& destination) = 0;
  virtual void Clear() = 0;
  virtual bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) = 0;
  virtual void Unlock() = 0;
  // Asks the device to make the texture resident.
  virtual void PreLoad() {}
  // Compressed PVR images exist on another platform only: logged and refused.
  virtual bool LoadPvr(const TString& colourName, const TString& alphaName);
  // The device texture the renderer binds; null while there is none.
  virtual video::IDirect3DTexture9* GetDeviceTexture() const = 0;

  // Loads an image file (name may carry texture options) into this data: decodes it, merges the
  // mask's red channel into its alpha, makes the device texture and uploads the pixels. False when
  // the file cannot be found or decoded, or the image is too large; true also when only the device
  // texture could not be made.
  bool LoadFile(const TString& name, const TString& maskName);

  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }
  const TString& GetMaskName() const { return maskName_; }
  void SetMaskName(const TString& name) { maskName_ = name; }

  // The image's size is one value: a reload on the loader thread writes it while other threads read
  // it, and a reader must never get the width of one load with the height of another.
  TPoint GetImageSize() const {
    const uint64_t packed = imageSize_.load();
    return TPoint(static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)),
                  static_cast<int32_t>(static_cast<uint32_t>(packed)));
  }
  int GetImageWidth() const { return GetImageSize().x; }
  int GetImageHeight() const { return GetImageSize().y; }
  void SetImageSize(int width, int height) {
    imageSize_.store(uint64_t{static_cast<uint32_t>(width)} << 32 | static_cast<uint32_t>(height));
  }
  // The size of the device texture, after the device's rounding.
  int GetAllocatedWidth() const { return allocatedWidth_; }
  int GetAllocatedHeight() const { return allocatedHeight_; }
  void SetAllocatedSize(int width, int height) {
    allocatedWidth_ = width;
    allocatedHeight_ = height;
  }

  // The image's pixels, kept only with kTexKeepPixels (restored from them after a device reset).
  const TPixelBuffer& GetKeptPixels() const { return keptPixels_; }
  void SetKeptPixels(TPixelBuffer pixels) { keptPixels_ = std::move(pixels); }

  const TUVTransform& GetUVTransform() const { return uvTransform_; }
  void SetUVTransform(const TUVTransform& transform) { uvTransform_ = transform; }

  // Flags and state bits are set one at a time, each without disturbing the others: the loader thread
  // sets a loading texture's while other threads read them (whether it is a render target or may be
  // rotated) or set its lock state.
  uint8_t GetFlags() const { return flags_.load(); }
  bool HasFlag(TTextureFlag flag) const { return (flags_.load() & flag) != 0; }
  void SetFlag(TTextureFlag flag, bool on) { SetBit(flags_, flag, on); }
  bool HasState(TTextureStateBit bit) const { return (state_.load() & bit) != 0; }
  void SetState(TTextureStateBit bit, bool on) { SetBit(state_, bit, on); }

 private:
  static void SetBit(std::atomic<uint8_t>& bits, uint8_t bit, bool on) {
    if (on) {
      bits.fetch_or(bit);
    } else {
      bits.fetch_and(static_cast<uint8_t>(~bit));
    }
  }

  TString name_;
  TString maskName_;
  std::atomic<uint64_t> imageSize_{0};  // width in the high half, height in the low
  int allocatedWidth_ = 0;
  int allocatedHeight_ = 0;
  TPixelBuffer keptPixels_;
  TUVTransform uvTransform_;
  std::atomic<uint8_t> flags_{0};
  std::atomic<uint8_t> state_{0};
};

// The device texture behind a texture's own pixels; null for a texture without data or without one.
inline video::IDirect3DTexture9* DeviceTextureOf(TTexture* texture) {
  TTextureData* data = texture ? texture->GetData() : nullptr;
  return data ? data->GetDeviceTexture() : nullptr;
}

}  // namespace TS50
