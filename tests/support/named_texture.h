// A texture known only by its name, as the asset cache hands it out to effect records.
#pragma once

#include "core/render/texture.h"

namespace TS50 {

class TNamedTexture final : public TTexture {
 public:
  explicit TNamedTexture(const char* name) : name_(name) {}
  void CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override {}
  bool Lock(uint32_t**, int*, TLockMode) override { return false; }
  void Unlock() override {}
  int GetWidth() override { return 1; }
  int GetHeight() override { return 1; }
  TString GetName() override { return name_; }
  bool IsSlow() override { return false; }
  bool IsRenderTarget() override { return false; }
  bool HasAlpha() override { return false; }
  void Clear() override {}
  bool Save(const TString&, float) override { return false; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }

 private:
  TString name_;
};

}  // namespace TS50
