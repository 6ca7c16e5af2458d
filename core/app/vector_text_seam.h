// The vector-text rasteriser and the font map as start-up, display changes and shut-down reach them. The
// vector-font layer installs its hooks; until then every call does nothing.
#pragma once

#include <functional>

namespace TS50 {

struct TVectorTextHooks {
  // Makes the one rasteriser exist.
  std::function<void()> ensureRasteriser;
  std::function<void()> destroyRasteriser;
  // Calibrates the rasteriser against the device after a reset.
  std::function<void()> calibrate;
  // Frees the font names in use.
  std::function<void()> freeFontMap;
};

// Installs the hooks; empty members do nothing.
void SetVectorTextHooks(TVectorTextHooks hooks);

void EnsureVectorTextRasteriser();
void DestroyVectorTextRasteriser();
void CalibrateVectorText();
void FreeFontMap();

}  // namespace TS50
