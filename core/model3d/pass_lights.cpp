/*
 * Fills a pass's light slots from two sources in order and disables what remains enabled in the
 * slots after them.
 */
#include "core/model3d/pass_lights.h"

#include "core/base/log.h"
#include "core/base/string.h"
#include "core/render/d3d9/renderer_impl.h"

namespace TS50 {

bool IsLightSlot(int slot, int count, const char* setter) {
  if (slot >= 0 && slot < count) return true;
  DebugLog(TString::Format("%s: light slot %d is out of range", setter, slot));
  return false;
}

void ApplyPassLights(TRendererImpl& backEnd, std::span<const TLight> ownLights, const std::vector<TLight>& sceneLights,
                     int limit) {
  // With limit 4, two enabled own lights and three enabled scene lights, slots 0 and 1 are own, 2
  // and 3 are the scene's, and the third scene light is dropped.
  int next = 0;
  for (const TLight& light : ownLights) {
    if (next == limit) break;
    if (light.enabled) backEnd.SetLight(next++, light);
  }
  for (const TLight& light : sceneLights) {
    if (next == limit) break;
    if (light.enabled) backEnd.SetLight(next++, light);
  }
  const std::vector<TLight>& pending = backEnd.GetPendingState().lights;
  for (int index = next; index < static_cast<int>(pending.size()); ++index) {
    if (!pending[index].enabled) continue;
    TLight off = pending[index];
    off.enabled = false;
    backEnd.SetLight(index, off);
  }
}

}  // namespace TS50
