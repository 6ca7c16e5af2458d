// A named rectangle of another texture, possibly stored turned by 90 degrees: atlas entries and
// the frames of animated textures. Drawing it binds the target's pixels with rewritten texture
// coordinates, so proxies of one sheet batch together.
#pragma once

#include "core/base/math/rect.h"
#include "core/render/texture.h"

namespace TS50 {

class TProxyTexture final : public TTexture {
 public:
  TS50_ASSET_KIND(TProxyTexture, TTexture)

  // A proxy for rect of target, registered with the asset manager under name and its aliases and
  // marked loaded (a proxy never loads anything itself). A name whose options hold "norotate" is
  // never stored turned by the atlas. Empty without a target.
  static std::shared_ptr<TTexture> Create(const TString& name, const TRect& rect, std::shared_ptr<TTexture> target,
                                          bool rotated);
  // The texture cached under exactly name, empty when there is none.
  static std::shared_ptr<TTexture> Find(const TString& name);

  std::shared_ptr<TTexture> GetTarget() const { return target_; }
  const TRect& GetSourceRect() const { return rect_; }
  // A proxy allocates nothing.
  TPoint GetAllocatedSize() const { return TPoint(); }

  // Draws the target's pixels of the rectangle; a source rectangle of params is taken within the
  // proxy's own (logical) image.
  void Draw(const TDrawParams& params) override;
  // A turned proxy's quad is turned back.
  bool GetQuad(const TDrawParams& params, TVec2 corners[4], TVec2* uvRect) override;
  bool CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override { return false; }
  bool Lock(uint32_t**, int*, TLockMode) override { return false; }
  void Unlock() override {}
  // The logical size: the rectangle's, exchanged when it holds the image turned.
  int GetWidth() override { return rotated_ ? rect_.Height() : rect_.Width(); }
  int GetHeight() override { return rotated_ ? rect_.Width() : rect_.Height(); }
  TString GetName() override { return name_; }
  bool IsSlow() override { return target_->IsSlow(); }
  bool IsRenderTarget() override { return target_->IsRenderTarget(); }
  bool HasAlpha() override { return target_->HasAlpha(); }
  void Clear() override {}
  // The rectangle's pixels read from the target, a turned image turned back.
  bool Save(const TString& path, float quality) override;
  bool IsRotated() override { return rotated_; }
  bool IsNoRotate() override { return noRotate_; }
  bool GetUVTransform(TUVTransform* transform, bool* rotated) override;

 private:
  TProxyTexture(std::shared_ptr<TTexture> target, const TRect& rect, bool rotated, const TString& name);

  std::shared_ptr<TTexture> target_;
  TUVTransform uvTransform_;
  TRect rect_;
  bool rotated_;
  bool noRotate_ = false;
  TString name_;
};

// The texture whose pixels a texture shows: proxies are followed to their target; the result is
// the texture that owns texture data, or empty when there is none.
std::shared_ptr<TTexture> ResolveDataOwner(const std::shared_ptr<TAsset>& asset);

}  // namespace TS50
