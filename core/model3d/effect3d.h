// The lit, textured pass of 3D meshes: a material, a shade mode, an ambient colour and up to four
// lights of its own, placed before the scene's lights.
#pragma once

#include <array>
#include <memory>

#include "core/base/math/color.h"
#include "core/render/basic_effect.h"
#include "core/render/render_state.h"

namespace TS50 {

class T3dEffect : public TBasicEffect {
 public:
  static constexpr int kLightSlots = 4;

  // No texture, linear filtering, material and ambient zero, lights disabled, the scene's ambient
  // colour, Gouraud shading; then the 3D defaults (wrapping, counter-clockwise culling, depth on).
  T3dEffect();
  // Shares the texture (and the next effect) with the source.
  T3dEffect(const T3dEffect& other) = default;

  static std::shared_ptr<T3dEffect> Create() { return std::make_shared<T3dEffect>(); }

  static TClassId ClassId();
  const char* GetTypeName() const override { return "T3dEffect"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TBasicEffect::IsKindOf(id); }

  std::shared_ptr<TEffect> Clone() const override;
  // The textured state, the material, the shade mode and the ambient colour (its own or the scene's);
  // then its enabled lights followed by the scene's enabled lights, at most four in all, and every
  // later light of the back end switched off.
  bool Apply(TRendererImpl& backEnd, TRendererState& state) override;
  // The textured part and the 3D part; lights are not stored.
  void SaveToProto(TsProtoBuf::Effect& record) const override;
  // Leaves the lights as they are.
  void LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) override;

  void SetMaterial(const TMaterial& material) { Change(material_, material); }
  // slot 0..kLightSlots - 1; the light's enabled flag decides whether the pass sets it.
  void SetLight(int slot, const TLight& light);
  void SetAmbient(const TColor& colour) { Change(ambient_, colour); }
  void SetUseAmbient(bool on) { Change(useAmbient_, on); }
  // 1 flat, 2 Gouraud.
  void SetShadeMode(int mode) { Change(shadeMode_, mode); }

  const TMaterial& GetMaterial() const { return material_; }
  const TLight& GetLight(int slot) const;
  const TColor& GetAmbient() const { return ambient_; }
  bool GetUseAmbient() const { return useAmbient_; }
  int GetShadeMode() const { return shadeMode_; }

 private:
  TMaterial material_;
  std::array<TLight, kLightSlots> lights_;
  TColor ambient_;
  bool useAmbient_ = false;
  int shadeMode_ = kShadeGouraud;
};

}  // namespace TS50
