// An effect with a texture on stage 0, filtered and addressed its own way.
#pragma once

#include "core/render/effect.h"

namespace TS50 {

class TBasicEffect : public TEffect {
 public:
  // No texture, linear filtering, clamping.
  TBasicEffect() = default;
  // Shares the texture (and the next effect) with the source.
  TBasicEffect(const TBasicEffect& other) = default;

  static TClassId ClassId();
  const char* GetTypeName() const override { return "TBasicEffect"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TEffect::IsKindOf(id); }

  std::shared_ptr<TEffect> Clone() const override;
  // Filter and address modes of stage 0, then the base state. The renderer binds the texture
  // itself before applying.
  bool Apply(TRendererImpl& backEnd, TRendererState& state) override;
  // Address modes wrap, then the base's defaults.
  void SetDefaults() override;
  std::shared_ptr<TTexture> GetTexture() const override { return texture_; }
  // Filter, address modes and the texture's name, then the base's part.
  void SaveToProto(TsProtoBuf::Effect& record) const override;
  // A texture name n is looked up as <folder of sceneBaseName>/n, then as n; without a name the
  // texture stays as it is.
  void LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) override;

  // Not marked dirty: the renderer follows texture changes itself.
  void SetTexture(std::shared_ptr<TTexture> texture) { texture_ = std::move(texture); }
  void SetFilter(TTextureFilter filter) { Change(filter_, filter); }
  void SetAddressModes(TTextureAddress u, TTextureAddress v) {
    Change(addressU_, u);
    Change(addressV_, v);
  }

  TTextureFilter GetFilter() const { return filter_; }
  TTextureAddress GetAddressU() const { return addressU_; }
  TTextureAddress GetAddressV() const { return addressV_; }

 private:
  std::shared_ptr<TTexture> texture_;
  TTextureFilter filter_ = kFilterLinear;
  TTextureAddress addressU_ = kAddressClamp;
  TTextureAddress addressV_ = kAddressClamp;
};

}  // namespace TS50
