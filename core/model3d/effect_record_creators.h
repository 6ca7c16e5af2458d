// The 3D effect classes that scene-file effect records name, made known to the record factory of the
// renderer (which lives below them) at start-up.
#pragma once

namespace TS50 {

// Installs the creators of T3dEffect, TToonShadingEffect and TInkingEffect.
void Register3dEffectRecordCreators();

}  // namespace TS50
