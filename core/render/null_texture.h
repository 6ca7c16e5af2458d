// The placeholder texture: no image, no pixels. The back end records it as the applied texture
// while nothing is bound.
#pragma once

#include "core/render/texture.h"

namespace TS50 {

class TNullTexture final : public TTexture {
 public:
  TS50_ASSET_KIND(TNullTexture, TTexture)

  // The one placeholder, made on first use and kept for the life of the program.
  static std::shared_ptr<TNullTexture> GetInstance();

  void Draw(const TDrawParams&) override {}
  bool CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override { return false; }
  bool Lock(uint32_t**, int*, TLockMode) override { return false; }
  void Unlock() override {}
  int GetWidth() override { return 0; }
  int GetHeight() override { return 0; }
  TString GetName() override { return TString(); }
  bool IsSlow() override { return false; }
  bool IsRenderTarget() override { return false; }
  bool HasAlpha() override { return false; }
  void Clear() override {}
  bool Save(const TString&, float) override { return false; }
  bool IsNoRotate() override { return true; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }
};

}  // namespace TS50
