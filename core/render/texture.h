// The texture base: an asset that can be drawn, locked for pixel access, copied, cleared and saved.
// Surface textures own a block of texture data; proxy textures name a rectangle of another texture;
// the placeholder has no image.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/asset.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/render/draw_params.h"

namespace TS50 {

class TTextureData;

// Maps a quad's texture coordinate (u, v) to (u * scaleU + offsetU, v * scaleV + offsetV).
struct TUVTransform {
  float offsetU = 0.0f;
  float offsetV = 0.0f;
  float scaleU = 1.0f;
  float scaleV = 1.0f;

  bool operator==(const TUVTransform&) const = default;
};

// Locked pixels are A << 24 | R << 16 | G << 8 | B with the pitch counted in pixels.
enum TLockMode : int32_t {
  kLockReadWrite = 0,
  kLockReadOnly = 1,
  kLockDiscard = 2,  // write only: the old contents are not read
};

// What a blank texture is made for.
enum TTextureKind : int32_t {
  kTextureDefault = 0,  // managed; any value not listed here means the same
  kTextureRenderTarget = 1,
  kTextureDynamic = 2,
  kTextureSlow = 3,  // kept in memory only, never drawn
  kTextureKeepPixels = 4,
  kTextureKeepPixelsDynamic = 5,
};

class TTexture : public TAsset {
 public:
  TS50_ASSET_KIND(TTexture, TAsset)

  // The texture cached under exactly name (any kind, atlas entries included), else a surface
  // texture for the image file behind name, queued for loading. Empty when there is no file.
  static std::shared_ptr<TTexture> Get(const TString& name);
  // The texture cached under exactly name; empty when there is none.
  static std::shared_ptr<TTexture> Find(const TString& name);
  // The colour image with the red channel of the mask image as its alpha; loads on first use.
  static std::shared_ptr<TTexture> GetMasked(const TString& colourName, const TString& maskName);
  // A blank (cleared) texture; empty when the device cannot make it.
  static std::shared_ptr<TTexture> Create(int width, int height, bool hasAlpha, TTextureKind kind);
  // The image file behind a texture name, its options kept; empty when there is none.
  static TString FindFile(const TString& name);
  // The largest image side accepted for loading and for atlas pages.
  static constexpr int GetMaxSize() { return 2048; }
  // Makes every flip mirror the quad in place, as if kFlipInPlace were set (setting "noflipcenter").
  static void SetNoFlipCenter();
  // Forgets the no-flip-centre flag and the software-culling setting read by the first draw (tests).
  static void ResetDrawSettings();

  // Draws the texture as a quad inside the renderer's 2D block. TTexture's own draws the quad of
  // GetQuad with this texture on the 2D effect.
  virtual void Draw(const TDrawParams& params);
  // Draws at (x, y), scaled and turned by angle radians about that point; nothing outside a 2D block.
  virtual void DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags);
  // The quad params place: corners in drawing order and, when uvRect is given, the texture
  // rectangle (uvRect[0] top-left, uvRect[1] bottom-right). False when the texture has no size,
  // so its texture coordinates mean nothing.
  virtual bool GetQuad(const TDrawParams& params, TVec2 corners[4], TVec2* uvRect);

  // Copies sourceRect (the whole image when null) of this texture to (x, y) of destination, clipped to
  // both images; false unless all of it was copied (part of it outside either image, none to read, a
  // destination that cannot be written, a device change).
  virtual bool CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) = 0;
  virtual bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) = 0;
  virtual void Unlock() = 0;
  virtual bool IsLocked() { return false; }
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual TString GetName() = 0;
  // Kept in memory only, never drawn.
  virtual bool IsSlow() = 0;
  virtual bool IsRenderTarget() = 0;
  virtual bool HasAlpha() = 0;
  virtual void Clear() = 0;
  // Writes the image as a ".jpg" or ".png" file, by path's extension; false, logged, when it cannot.
  virtual bool Save(const TString& path, float quality) = 0;
  virtual bool IsRotated() { return false; }
  virtual bool IsNoRotate() { return false; }
  // False when texture coordinates need no rewriting; otherwise the transform, and whether the
  // texture's pixels are stored turned by 90 degrees.
  virtual bool GetUVTransform(TUVTransform* transform, bool* rotated) = 0;

  // The pixels this texture owns; null for a texture that owns none (it refers to another's, or
  // has no image).
  virtual TTextureData* GetData() { return nullptr; }
  // What a draw of this texture shows now: an animated texture answers its current frame (empty
  // when it has none); every other texture answers itself.
  virtual std::shared_ptr<TTexture> GetCurrentFrame();

 protected:
  // Save's steps for the kinds that hold or show pixels. Every refusal is logged with this texture's
  // name and the file's. AcceptsSaveFile: path names a ".jpg" or ".png" file. RefuseSave logs why
  // path is not written and answers false. WriteSaveFile writes width x height pixels (row i at
  // pixels + i * rowBytes bytes) as the file AcceptsSaveFile accepted.
  bool AcceptsSaveFile(const TString& path);
  bool RefuseSave(const TString& path, const char* reason);
  bool WriteSaveFile(const TString& path, float quality, const uint32_t* pixels, int width, int height,
                     int rowBytes);
};

}  // namespace TS50
