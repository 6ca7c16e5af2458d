// The cel-shaded pass: lighting looked up in two ramp textures through the back end's toon-shading
// path, with up to three lights of its own placed before the scene's.
#pragma once

#include <array>
#include <memory>

#include "core/base/math/color.h"
#include "core/render/effect.h"
#include "core/render/render_state.h"

namespace TS50 {

class TToonShadingEffect : public TEffect {
 public:
  static constexpr int kLightSlots = 3;

  // No ramp textures, lights disabled, material and ambient zero, the scene's ambient colour; then the
  // 3D defaults (counter-clockwise culling, depth on).
  TToonShadingEffect();
  // Shares the ramp textures (and the next effect) with the source.
  TToonShadingEffect(const TToonShadingEffect& other) = default;

  static std::shared_ptr<TToonShadingEffect> Create() { return std::make_shared<TToonShadingEffect>(); }

  static TClassId ClassId();
  const char* GetTypeName() const override { return "TToonShadingEffect"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TEffect::IsKindOf(id); }

  std::shared_ptr<TEffect> Clone() const override;
  // The second ramp as the back end's secondary texture, the first bound on stage 0; its enabled
  // lights followed by the scene's, at most three in all, and every later light switched off; its
  // own ambient colour only when it uses it; the material and the toon shade mode; then the base state.
  bool Apply(TRendererImpl& backEnd, TRendererState& state) override;
  // The first ramp texture.
  std::shared_ptr<TTexture> GetTexture() const override { return rampTexture1_; }
  // The toon part (ramp textures under their own names, when set) and the base part; lights are not
  // stored.
  void SaveToProto(TsProtoBuf::Effect& record) const override;
  // Ramp textures are looked up by their bare names; the lights stay as they are.
  void LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) override;

  // Not marked dirty: the renderer follows texture changes itself.
  void SetRampTextures(std::shared_ptr<TTexture> first, std::shared_ptr<TTexture> second);
  // slot 0..kLightSlots - 1; the light's enabled flag decides whether the pass sets it.
  void SetLight(int slot, const TLight& light);
  void SetMaterial(const TMaterial& material) { Change(material_, material); }
  void SetAmbient(const TColor& colour) { Change(ambient_, colour); }
  void SetUseAmbient(bool on) { Change(useAmbient_, on); }

  const std::shared_ptr<TTexture>& GetRampTexture1() const { return rampTexture1_; }
  const std::shared_ptr<TTexture>& GetRampTexture2() const { return rampTexture2_; }
  const TLight& GetLight(int slot) const;
  const TMaterial& GetMaterial() const { return material_; }
  const TColor& GetAmbient() const { return ambient_; }
  bool GetUseAmbient() const { return useAmbient_; }

 private:
  std::shared_ptr<TTexture> rampTexture1_;
  std::shared_ptr<TTexture> rampTexture2_;
  std::array<TLight, kLightSlots> lights_;
  TMaterial material_;
  bool useAmbient_ = false;
  TColor ambient_;
};

}  // namespace TS50
