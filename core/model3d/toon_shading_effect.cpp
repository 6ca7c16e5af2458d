/*
 * Sets up a ramp-lit toon pass on the back end and stores its settings in effect records. Apply
 * sends textures, lights, ambient colour, material and shade mode, then hands over to the base
 * effect, whose result it returns. Most setters go through Change, and loading uses those same
 * setters for ambient and material.
 */
#include "core/model3d/toon_shading_effect.h"

#include "core/base/scene_record.h"
#include "core/model3d/pass_lights.h"
#include "core/model3d/schema_conversions.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer_state.h"
#include "core/render/texture.h"
#include "schema/effect.pb.h"

namespace TS50 {

TToonShadingEffect::TToonShadingEffect() {
  lights_.fill(MakeDisabledLight());
  TEffect::SetDefaults();
}

// The function's own address is the id, so no number has to be assigned by hand.
TClassId TToonShadingEffect::ClassId() { return reinterpret_cast<TClassId>(&TToonShadingEffect::ClassId); }

std::shared_ptr<TEffect> TToonShadingEffect::Clone() const { return std::make_shared<TToonShadingEffect>(*this); }

void TToonShadingEffect::SetRampTextures(std::shared_ptr<TTexture> first, std::shared_ptr<TTexture> second) {
  rampTexture1_ = std::move(first);
  rampTexture2_ = std::move(second);
}

void TToonShadingEffect::SetLight(int slot, const TLight& light) {
  // The slot is checked before it is used as an index; a refused slot changes nothing.
  if (IsLightSlot(slot, kLightSlots, "TToonShadingEffect::SetLight")) Change(lights_[slot], light);
}

const TLight& TToonShadingEffect::GetLight(int slot) const { return LightInSlot(lights_, slot); }

bool TToonShadingEffect::Apply(TRendererImpl& backEnd, TRendererState& state) {
  // The toon-shading path binds the secondary texture itself, so it goes over unresolved.
  backEnd.SetSecondaryTexture(rampTexture2_);
  // Unlike the second ramp, this one is bound as whatever state.SetTexture returns for it.
  backEnd.SetTexture(state.SetTexture(rampTexture1_));
  ApplyPassLights(backEnd, lights_, state.sceneState.lights, kLightSlots);
  // Without its own ambient colour the pass keeps whatever the previous pass set.
  if (useAmbient_) backEnd.SetAmbientColor(ambient_);
  backEnd.SetMaterial(material_);
  backEnd.SetShadeMode(kShadeToon);
  return TEffect::Apply(backEnd, state);
}

void TToonShadingEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  TsProtoBuf::ToonShadingEffect& part = *record.mutable_toon_shading_effect();
  // A missing ramp leaves its field absent, which loading tells apart from a name.
  if (rampTexture1_) part.set_ramp_texture1(rampTexture1_->GetName().CStr());
  if (rampTexture2_) part.set_ramp_texture2(rampTexture2_->GetName().CStr());
  part.set_use_ambient(useAmbient_);
  // Written even when useAmbient_ is off, so the colour is still there if the flag is turned on
  // later.
  ColorToProto(ambient_, *part.mutable_ambient());
  MaterialToProto(material_, *part.mutable_material());
  TEffect::SaveToProto(record);
}

void TToonShadingEffect::LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  const TsProtoBuf::ToonShadingEffect& part = record.toon_shading_effect();
  // A record without a ramp name keeps the texture already set. The flag, ambient colour and
  // material below are overwritten in any case, with false and zeros when absent.
  if (part.has_ramp_texture1()) rampTexture1_ = TTexture::Get(RecordText(part.ramp_texture1()));
  if (part.has_ramp_texture2()) rampTexture2_ = TTexture::Get(RecordText(part.ramp_texture2()));
  SetUseAmbient(part.use_ambient());
  TColor ambient;
  ColorFromProto(part.ambient(), ambient);
  SetAmbient(ambient);
  TMaterial material;
  MaterialFromProto(part.material(), material);
  SetMaterial(material);
  TEffect::LoadFromProto(sceneBaseName, record);
}

}  // namespace TS50
