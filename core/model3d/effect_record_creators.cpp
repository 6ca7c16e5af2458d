/*
 * Ties three effect record classes to functions that each make a new effect in its default state.
 * The lambdas spell out their return type so that each yields a TEffect pointer instead of one to
 * its own class.
 */
#include "core/model3d/effect_record_creators.h"

#include "core/model3d/effect3d.h"
#include "core/model3d/inking_effect.h"
#include "core/model3d/toon_shading_effect.h"

namespace TS50 {

void Register3dEffectRecordCreators() {
  TEffect::RegisterRecordCreator(TEffectRecordClass::kEffect3d,
                                 []() -> std::shared_ptr<TEffect> { return T3dEffect::Create(); });
  TEffect::RegisterRecordCreator(TEffectRecordClass::kToonShadingEffect,
                                 []() -> std::shared_ptr<TEffect> { return TToonShadingEffect::Create(); });
  TEffect::RegisterRecordCreator(TEffectRecordClass::kInkingEffect,
                                 []() -> std::shared_ptr<TEffect> { return TInkingEffect::Create(); });
}

}  // namespace TS50
