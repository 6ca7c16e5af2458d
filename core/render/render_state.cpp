/*
 * Marks modes with -1 and flags with 2, both outside their enums or 0/1 range, and gives the two
 * ambient colours negative alphas, so a comparison with real settings finds a difference. Dropping
 * the textures also ends the record's share in owning them.
 */
#include "core/render/render_state.h"

namespace TS50 {

TRenderState::TRenderState()
    : shadeMode(0),
      blendMode(0),
      filter(0),
      addressModes{},
      cullMode(0),
      depthWrite(0),
      depthTest(0),
      writeColor(0),
      writeAlpha(0),
      alphaRef(0) {
  Reset();
}

void TRenderState::Reset() {
  shadeMode = -1;
  blendMode = -1;
  filter = -1;
  for (auto& stage : addressModes) stage[0] = stage[1] = -1;
  cullMode = -1;
  texture.reset();
  deviceTextureOwner.reset();
  secondaryTexture.reset();
  depthWrite = depthTest = writeColor = writeAlpha = kUnknownFlag;
  alphaRef = -1;
  lights.clear();
  ambient.a = -1.0f;
  material.ambient.a = -100.0f;
}

}  // namespace TS50
