/*
 * Hands the pass's own state to the back end on top of the textured base state, and moves that
 * state to and from effect records. Saving and loading both call the base class for the textured
 * fields and deal only with the 3D part here. Loading goes through the setters, as other changes
 * do.
 */
#include "core/model3d/effect3d.h"

#include "core/model3d/pass_lights.h"
#include "core/model3d/schema_conversions.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/effect_records.h"
#include "core/render/renderer_state.h"
#include "schema/effect.pb.h"

namespace TS50 {

T3dEffect::T3dEffect() {
  lights_.fill(MakeDisabledLight());
  TBasicEffect::SetDefaults();
}

// The function's own address serves as the id, so no table of ids has to be kept.
TClassId T3dEffect::ClassId() { return reinterpret_cast<TClassId>(&T3dEffect::ClassId); }

std::shared_ptr<TEffect> T3dEffect::Clone() const { return std::make_shared<T3dEffect>(*this); }

void T3dEffect::SetLight(int slot, const TLight& light) {
  // The slot check comes first because the slot indexes the array directly; a rejected slot
  // changes nothing.
  if (IsLightSlot(slot, kLightSlots, "T3dEffect::SetLight")) Change(lights_[slot], light);
}

const TLight& T3dEffect::GetLight(int slot) const { return LightInSlot(lights_, slot); }

bool T3dEffect::Apply(TRendererImpl& backEnd, TRendererState& state) {
  // The base result is held back until the end, so the 3D state is set whichever answer it gives.
  const bool drawsItself = TBasicEffect::Apply(backEnd, state);
  backEnd.SetMaterial(material_);
  backEnd.SetShadeMode(shadeMode_);
  backEnd.SetAmbientColor(useAmbient_ ? ambient_ : state.sceneState.ambient);
  ApplyPassLights(backEnd, lights_, state.sceneState.lights, kLightSlots);
  return drawsItself;
}

void T3dEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  TsProtoBuf::Effect3d& part = *record.mutable_effect3d();
  part.set_shade_mode(ShadeModeToProto(shadeMode_));
  ColorToProto(ambient_, *part.mutable_ambient());
  part.set_use_ambient(useAmbient_);
  MaterialToProto(material_, *part.mutable_material());
  TBasicEffect::SaveToProto(record);
}

void T3dEffect::LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  TBasicEffect::LoadFromProto(sceneBaseName, record);
  const TsProtoBuf::Effect3d& part = record.effect3d();
  TMaterial material;
  MaterialFromProto(part.material(), material);
  SetMaterial(material);
  SetUseAmbient(part.use_ambient());
  SetShadeMode(ShadeModeFromProto(part.shade_mode()));
  TColor ambient;
  ColorFromProto(part.ambient(), ambient);
  SetAmbient(ambient);
}

}  // namespace TS50
