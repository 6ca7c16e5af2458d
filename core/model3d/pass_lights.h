// Lights of a lit 3D pass: its own enabled lights first, then the scene's enabled lights, up to the
// pass's limit. The back end's pending light list outlives passes, so every later light an earlier
// pass left enabled is switched off; otherwise a mesh would be lit by whatever was drawn before it.
#pragma once

#include <span>
#include <vector>

#include "core/render/render_state.h"

namespace TS50 {

class TRendererImpl;

// A default light with its enabled flag cleared: an empty light slot of a pass.
inline TLight MakeDisabledLight() {
  TLight light;
  light.enabled = false;
  return light;
}

void ApplyPassLights(TRendererImpl& backEnd, std::span<const TLight> ownLights, const std::vector<TLight>& sceneLights,
                     int limit);

}  // namespace TS50
