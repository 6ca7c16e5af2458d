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

// The light in slot of an effect's own lights; an empty slot's light when slot is out of range.
inline const TLight& LightInSlot(std::span<const TLight> lights, int slot) {
  static const TLight kNoLight = MakeDisabledLight();
  return slot >= 0 && slot < static_cast<int>(lights.size()) ? lights[static_cast<size_t>(slot)] : kNoLight;
}

// Whether slot names one of count light slots; a line in the debug log, naming the setter, when not.
bool IsLightSlot(int slot, int count, const char* setter);

void ApplyPassLights(TRendererImpl& backEnd, std::span<const TLight> ownLights, const std::vector<TLight>& sceneLights,
                     int limit);

}  // namespace TS50
